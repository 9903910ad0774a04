#include "support/Network/FakeSockets.h"

#include <algorithm>

namespace velmor::testing {

class FakeTCP::Object final : public TCPConnection {
public:
    explicit Object(std::shared_ptr<FakeTCP> end) : end_(std::move(end)) { end_->attach(*this); }
    ~Object() override { drop(); }

    void start() override { end_->isStarted = true; }
    State state() const override { return end_->state_; }
    bool isAcknowledged() const override {
        // A stalled connection is still ready to its owner, though reported as waiting.
        return (end_->state_ == State::ready || end_->state_ == State::waiting) &&
               !end_->holdsAcknowledgement;
    }
    std::optional<NetworkEndpoint> remoteEndpoint() const override { return end_->remoteEndpoint; }

    void receive(std::size_t maximumLength, Completion<Received> done) override {
        end_->wanted_ = maximumLength;
        end_->receiver_ = std::move(done);
        end_->serveReceive();
    }

    void send(Bytes bytes) override {
        if (end_->isAttached())
            end_->sent.push_back(std::move(bytes));
    }

    void cancel() override {
        if (end_->isAttached() && state() != State::failed) {
            cancellation_ = end_->scheduler_.post([this] {
                end_->state_ = State::cancelled;
                notify(onState, State::cancelled);
            });
        }
        drop();
    }

    void abort() override {
        end_->wasAborted = end_->isAttached();
        cancel();
    }

private:
    void drop() {
        end_->detach();
        end_->receiver_ = nullptr;
    }

    std::shared_ptr<FakeTCP> end_;
    Task cancellation_;
};

std::unique_ptr<TCPConnection> FakeTCP::makeObject(std::shared_ptr<FakeTCP> end) {
    return std::make_unique<Object>(std::move(end));
}

void FakeTCP::report(TCPConnection::State state) {
    later([this, state](TCPConnection& connection) {
        state_ = state;
        notify(connection.onState, state);
    });
}

void FakeTCP::acknowledge() {
    holdsAcknowledgement = false;
    later([](TCPConnection& connection) { notify(connection.onAcknowledged); });
}

void FakeTCP::reportViability(bool viable) {
    later([viable](TCPConnection& connection) { notify(connection.onViability, viable); });
}

void FakeTCP::deliver(ByteSpan bytes) {
    unread_.data.insert(unread_.data.end(), bytes.begin(), bytes.end());
    serveReceive();
}

void FakeTCP::endStream(std::optional<std::string> error) {
    unread_.isComplete = !error;
    unread_.error = std::move(error);
    serveReceive();
}

void FakeTCP::serveReceive() {
    later([this](TCPConnection&) {
        if (!receiver_ || (unread_.data.empty() && !unread_.isComplete && !unread_.error))
            return;
        const auto split = unread_.data.begin() + std::min(wanted_, unread_.data.size());
        TCPConnection::Received received{.data = Bytes(unread_.data.begin(), split)};
        unread_.data.erase(unread_.data.begin(), split);
        if (unread_.data.empty()) {
            received.isComplete = unread_.isComplete;
            received.error = unread_.error;
        }
        std::exchange(receiver_, nullptr)(std::move(received));
    });
}

class FakeBrowser::Object final : public ServiceBrowser {
public:
    explicit Object(std::shared_ptr<FakeBrowser> end) : end_(std::move(end)) {
        end_->attach(*this);
    }
    ~Object() override { end_->detach(); }

    void start() override { end_->isStarted = true; }

private:
    std::shared_ptr<FakeBrowser> end_;
};

std::unique_ptr<ServiceBrowser> FakeBrowser::makeObject(std::shared_ptr<FakeBrowser> end) {
    return std::make_unique<Object>(std::move(end));
}

void FakeBrowser::report(ServiceBrowser::State state) {
    later([state](ServiceBrowser& browser) { notify(browser.onState, state); });
}

void FakeBrowser::reportResults(std::vector<NetworkEndpoint> results) {
    std::map<std::string, NetworkEndpoint> now;
    for (const NetworkEndpoint& endpoint : results)
        now.insert_or_assign(endpoint.description(), endpoint);
    std::vector<ServiceBrowser::Change> changes;
    for (const auto& [key, endpoint] : reported_) {
        if (!now.contains(key))
            changes.push_back({endpoint, false});
    }
    for (const auto& [key, endpoint] : now) {
        if (!reported_.contains(key))
            changes.push_back({endpoint, true});
    }
    reported_ = std::move(now);
    // Each on a turn of its own, as the first may destroy the browser.
    later([results = std::move(results)](ServiceBrowser& browser) {
        notify(browser.onResults, results);
    });
    later([changes = std::move(changes)](ServiceBrowser& browser) {
        notify(browser.onChanges, changes);
    });
}

void FakeBrowser::reportChanges(std::vector<ServiceBrowser::Change> changes) {
    for (const auto& [endpoint, isAdded] : changes) {
        if (isAdded)
            reported_.insert_or_assign(endpoint.description(), endpoint);
        else
            reported_.erase(endpoint.description());
    }
    later([this](ServiceBrowser& browser) {
        if (!browser.onResults)
            return;
        std::vector<NetworkEndpoint> results;
        for (const auto& [key, endpoint] : reported_)
            results.push_back(endpoint);
        notify(browser.onResults, results);
    });
    later([changes = std::move(changes)](ServiceBrowser& browser) {
        notify(browser.onChanges, changes);
    });
}

class FakePath::Object final : public PathMonitor {
public:
    explicit Object(std::shared_ptr<FakePath> end) : end_(std::move(end)) { end_->attach(*this); }
    ~Object() override { end_->detach(); }

    void start() override { end_->isStarted = true; }

private:
    std::shared_ptr<FakePath> end_;
};

std::unique_ptr<PathMonitor> FakePath::makeObject(std::shared_ptr<FakePath> end) {
    return std::make_unique<Object>(std::move(end));
}

void FakePath::report(NetworkPathStatus status) {
    later([status](PathMonitor& monitor) { notify(monitor.onUpdate, status); });
}

class FakeWebSocket::Object final : public WebSocket {
public:
    explicit Object(std::shared_ptr<FakeWebSocket> end) : end_(std::move(end)) {
        end_->attach(*this);
    }
    ~Object() override { close(goingAway); }

    void start() override { end_->isStarted = true; }

    bool send(ByteSpan bytes) override {
        if (end_->isOpen_)
            end_->sent.push_back(toBytes(bytes));
        return end_->isOpen_;
    }

    void close(std::uint16_t code) override {
        if (end_->isAttached())
            end_->closeCode = code;
        end_->isOpen_ = false;
        end_->detach();
    }

private:
    std::shared_ptr<FakeWebSocket> end_;
};

std::unique_ptr<WebSocket> FakeWebSocket::makeObject(std::shared_ptr<FakeWebSocket> end) {
    return std::make_unique<Object>(std::move(end));
}

void FakeWebSocket::open() {
    later([this](WebSocket& socket) {
        isOpen_ = true;
        notify(socket.onOpen);
    });
}

void FakeWebSocket::deliver(Bytes message, bool isBinary) {
    later([message = WebSocket::Message{isBinary, std::move(message)}](WebSocket& socket) {
        notify(socket.onMessage, message);
    });
}

void FakeWebSocket::end(WebSocket::Ending ending) {
    later([this, ending = std::move(ending)](WebSocket& socket) {
        isOpen_ = false;
        detach();
        notify(socket.onEnd, ending);
    });
}

} // namespace velmor::testing
