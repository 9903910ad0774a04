#include "support/Network/FakeWebRTC.h"

namespace velmor::testing {

class FakeDataChannel::Object final : public DataChannel {
public:
    explicit Object(std::shared_ptr<FakeDataChannel> end) : end_(std::move(end)) {
        end_->attach(*this);
    }
    ~Object() override { close(); }

    State state() const override { return end_->state_; }
    std::uint64_t bufferedAmount() const override { return end_->bufferedAmount; }

    bool send(ByteSpan bytes) override {
        if (state() != State::open || end_->refusesMessages)
            return false;
        end_->sent.push_back(toBytes(bytes));
        return true;
    }

    void close() override {
        end_->state_ = State::closed;
        end_->detach();
    }

private:
    std::shared_ptr<FakeDataChannel> end_;
};

std::unique_ptr<DataChannel> FakeDataChannel::makeObject(std::shared_ptr<FakeDataChannel> end) {
    return std::make_unique<Object>(std::move(end));
}

void FakeDataChannel::report(DataChannel::State state) {
    later([this, state](DataChannel& channel) {
        state_ = state;
        notify(channel.onState, state);
    });
}

void FakeDataChannel::deliver(Bytes message, bool isBinary) {
    later([message = DataChannel::Message{isBinary, std::move(message)}](DataChannel& channel) {
        notify(channel.onMessage, message);
    });
}

class FakePeer::Object final : public PeerConnection {
public:
    explicit Object(std::shared_ptr<FakePeer> end) : end_(std::move(end)) { end_->attach(*this); }
    ~Object() override { close(); }

    std::unique_ptr<DataChannel> createDataChannel(std::string_view label) override {
        end_->channel = std::make_shared<FakeDataChannel>(end_->scheduler_);
        end_->channel->label = label;
        return FakeDataChannel::makeObject(end_->channel);
    }

    void createOffer(Completion<Result<std::string>> done) override {
        end_->later([this, done = std::move(done)](PeerConnection&) { done(end_->offer); });
    }

    void setLocalDescription(std::string offer, Completion<Result<>> done) override {
        localDescription_ = std::move(offer);
        complete(std::move(done));
    }

    std::string localDescription() const override { return localDescription_; }

    void setRemoteDescription(std::string answer, Completion<Result<>> done) override {
        end_->remoteDescription = std::move(answer);
        complete(std::move(done));
    }

    void addCandidate(ICECandidate candidate, Completion<Result<>> done) override {
        if (end_->remoteDescription.empty())
            end_->outcome = std::unexpected("a candidate came before the remote description");
        end_->remoteCandidates.push_back(std::move(candidate));
        complete(std::move(done));
    }

    void close() override { end_->detach(); }

    void closeDelivering() override {
        if (end_->isAttached())
            end_->closedDelivering = true;
        end_->detach();
    }

private:
    void complete(Completion<Result<>> done) {
        end_->later([this, done = std::move(done)](PeerConnection&) { done(end_->outcome); });
    }

    std::shared_ptr<FakePeer> end_;
    std::string localDescription_;
};

std::unique_ptr<PeerConnection> FakePeer::makeObject(std::shared_ptr<FakePeer> end) {
    return std::make_unique<Object>(std::move(end));
}

void FakePeer::report(PeerConnection::ICEState state) {
    later([state](PeerConnection& peer) { notify(peer.onICEState, state); });
}

void FakePeer::reportUnwatched(std::string missing) {
    later([missing](PeerConnection& peer) { notify(peer.onPathUnwatched, missing); });
}

void FakePeer::gather(ICECandidate candidate) {
    later([candidate = std::move(candidate)](PeerConnection& peer) {
        notify(peer.onCandidate, candidate);
    });
}

void FakePeer::finishGathering() {
    later([](PeerConnection& peer) { notify(peer.onGatheringComplete); });
}

void FakePeer::connect() {
    report(PeerConnection::ICEState::connected);
    channel->report(DataChannel::State::open);
}

} // namespace velmor::testing
