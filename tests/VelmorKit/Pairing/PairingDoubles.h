#pragma once

#include "VelmorKit/Pairing/PairingSession.h"

#include <deque>

namespace velmor::testing {

/// A pairing channel whose events and frames the test queues.
class ScriptedChannel final : public DeviceChannelProtocol {
public:
    std::deque<DeviceChannelEvent> events;
    std::deque<Bytes> outbound;
    std::vector<Bytes> received;
    std::vector<bool> decisions;
    std::optional<DeviceCredential> credentialOnceEstablished;
    /// What a confirmation queues: the signed confirmation, and the host's answer if it came.
    Bytes confirmationFrame = {0xC0};
    bool hostConfirmed = false;
    bool rejectsBytes = false;
    bool isEstablished = false;

    void confirmPairing(bool confirmed) override {
        decisions.push_back(confirmed);
        if (!confirmed) {
            outbound.clear();
            events.clear();
            throw CoreError<FfiError>(FfiError::Channel);
        }
        outbound.push_back(confirmationFrame);
        if (hostConfirmed)
            establish();
    }
    std::optional<DeviceCredential> credential() const override {
        return isEstablished ? credentialOnceEstablished : std::nullopt;
    }
    std::optional<DeviceChannelEvent> nextEvent() override { return take(events); }
    std::optional<Bytes> nextOutbound() override { return take(outbound); }
    void receiveBytes(ByteSpan bytes) override {
        if (rejectsBytes)
            throw CoreError<FfiError>(FfiError::Channel);
        received.push_back(toBytes(bytes));
    }
    void send(RecordChannel, ByteSpan) override {}

    void establish() {
        isEstablished = true;
        events.push_back(DeviceChannelEvent::Established{});
    }

private:
    template <class T>
    static std::optional<T> take(std::deque<T>& queue) {
        if (queue.empty())
            return std::nullopt;
        T first = std::move(queue.front());
        queue.pop_front();
        return first;
    }
};

/// A transport that records what it is asked and reports what the test says.
class ScriptedTransport final : public PairingTransport {
public:
    int starts = 0;
    int cancels = 0;
    std::vector<Bytes> sent;
    /// A web socket that has ended refuses the write, and the transport tells of its close at once.
    bool closesOnSend = false;

    void start() override { ++starts; }
    void send(Bytes bytes) override {
        if (closesOnSend)
            return close();
        sent.push_back(std::move(bytes));
    }
    void cancel() override { ++cancels; }

    void open() { notify(onOpen); }
    void deliver(Bytes bytes) { notify(onReceive, std::move(bytes)); }
    void close(PairingTransportEnding ending = PairingTransportEnding::unspecified) {
        notify(onClose, ending);
    }
};

} // namespace velmor::testing
