#pragma once

#include <QProperty>

#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace velmor {

/// One screen on the navigation stack: any value that can be compared and hashed. Routes of
/// different types are never equal.
class Route {
public:
    template <typename T>
    requires(!std::same_as<std::decay_t<T>, Route>) explicit Route(T&& value)
        : value_(std::make_shared<const Model<std::decay_t<T>>>(std::forward<T>(value))) {}

    /// The value, when it is a `T`; null otherwise.
    template <typename T>
    const T* as() const {
        const auto* model = dynamic_cast<const Model<T>*>(value_.get());
        return model ? &model->value : nullptr;
    }

    std::size_t hash() const { return value_->hash(); }

    friend bool operator==(const Route& a, const Route& b) { return a.value_->equals(*b.value_); }

private:
    struct Concept {
        virtual ~Concept() = default;
        virtual bool equals(const Concept& other) const = 0;
        virtual std::size_t hash() const = 0;
    };

    template <typename T>
    struct Model final : Concept {
        explicit Model(T v) : value(std::move(v)) {}
        bool equals(const Concept& other) const override {
            return typeid(other) == typeid(Model) &&
                   static_cast<const Model&>(other).value == value;
        }
        std::size_t hash() const override { return typeid(T).hash_code() ^ std::hash<T>{}(value); }
        T value;
    };

    std::shared_ptr<const Concept> value_;
};

/// The screens pushed above the root, the last one on top; empty shows the root.
using NavigationPath = std::vector<Route>;

/// How a modal presentation moves.
enum class ModalMotionPath { compactSpring, crossfade };

/// The phone's one navigation stack. Screens push by editing the path; storing an equal path
/// notifies nobody, while an edit in place always notifies. Main thread only.
class Router {
public:
    /// The current path; read inside a binding, it makes the binding follow the path.
    NavigationPath path() const { return path_.value().routes; }

    /// Stores `routes`, notifying only when they differ from the current path.
    void setPath(NavigationPath routes);

    /// Changes the path in place, say to push a screen, and notifies its observers.
    void editPath(const std::function<void(NavigationPath&)>& edit);

    /// Calls `changed` after each notified change of the path, for as long as the result lives.
    template <typename Functor>
    [[nodiscard]] QPropertyNotifier onPathChanged(Functor changed) {
        return path_.addNotifier(std::move(changed));
    }

    /// Back to the root; notifies only when some screen was pushed.
    void reset();

    /// Removes the top screen; does nothing at the root.
    void goBack();

    /// A crossfade under reduce motion, a compact spring otherwise.
    static ModalMotionPath modalMotionPath(bool reduceMotion) {
        return reduceMotion ? ModalMotionPath::crossfade : ModalMotionPath::compactSpring;
    }

private:
    /// Without an equality of its own, so that every store notifies; `setPath` compares first.
    struct Stack {
        NavigationPath routes;
    };

    QProperty<Stack> path_;
};

} // namespace velmor

template <>
struct std::hash<velmor::Route> {
    std::size_t operator()(const velmor::Route& route) const { return route.hash(); }
};
