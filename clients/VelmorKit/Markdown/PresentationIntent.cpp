#include "VelmorKit/Markdown/PresentationIntent.h"

#include <cassert>
#include <utility>

namespace velmor {

struct PresentationIntent::Node {
    Component component;
    std::shared_ptr<Node> enclosing;

    Node(Component component, std::shared_ptr<Node> enclosing)
        : component(std::move(component)), enclosing(std::move(enclosing)) {}

    // Releasing the outer nodes one by one, instead of letting each destructor release the next,
    // keeps the stack flat however deep the chain.
    ~Node() {
        std::shared_ptr<Node> next = std::move(enclosing);
        while (next && next.use_count() == 1)
            next = std::move(next->enclosing);
    }

    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
};

const PresentationIntent::Component& PresentationIntent::Iterator::operator*() const {
    return node_->component;
}

PresentationIntent::Iterator& PresentationIntent::Iterator::operator++() {
    node_ = node_->enclosing.get();
    return *this;
}

PresentationIntent::Iterator PresentationIntent::Iterator::operator++(int) {
    Iterator before = *this;
    ++*this;
    return before;
}

PresentationIntent PresentationIntent::nested(Component component) const {
    PresentationIntent inner;
    inner.innermost_ = std::make_shared<Node>(std::move(component), innermost_);
    return inner;
}

const PresentationIntent::Component& PresentationIntent::innermost() const {
    assert(innermost_);
    return innermost_->component;
}

PresentationIntent::Iterator PresentationIntent::begin() const {
    return Iterator(innermost_.get());
}

bool PresentationIntent::operator==(const PresentationIntent& other) const {
    const Node* mine = innermost_.get();
    const Node* theirs = other.innermost_.get();
    // Intents of one parse share their outer nodes, so most comparisons end at a shared one.
    while (mine != theirs) {
        if (!mine || !theirs || mine->component != theirs->component)
            return false;
        mine = mine->enclosing.get();
        theirs = theirs->enclosing.get();
    }
    return true;
}

} // namespace velmor
