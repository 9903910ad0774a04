// Fills our messages and libprotobuf's with the same random values, matched by field name, and
// compares what the two make of them.

#include "wire/codec.h"
#include "wire/tables.h"

#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <random>

namespace velmor::core::wire {
namespace {

namespace pb = google::protobuf;

constexpr int rounds = 40;

class Differential : public testing::Test {
protected:
    void SetUp() override {
        std::ifstream stream(SCHEMA_DESCRIPTORS, std::ios::binary);
        pb::FileDescriptorSet files;
        ASSERT_TRUE(files.ParseFromIstream(&stream));
        for (const auto& file : files.file())
            ASSERT_TRUE(pool_.BuildFile(file));
    }

    template <class Message>
    void compare() {
        const std::string name = "velmor.v10." + std::string(Table<Message>::name);
        for (int round = 0; round < (std::same_as<Message, Frame> ? 20 * rounds : rounds);
             ++round) {
            const std::unique_ptr<pb::Message> theirs(
                factory_.GetPrototype(pool_.FindMessageTypeByName(name))->New());
            Message ours;
            has_early_oneof_ = false;
            fill_message(ours, *theirs);
            const std::string expected = theirs->SerializeAsString();
            check_encoding(encode_message(ours), expected, *theirs);
            const auto decoded = decode_message<Message>(bytes_of(expected));
            check(decoded && *decoded == ours, *theirs);
        }
    }

private:
    using Descriptor = const pb::FieldDescriptor*;

    static void check(bool holds, const pb::Message& message) {
        EXPECT_TRUE(holds) << message.GetTypeName() << ' ' << message.ShortDebugString();
    }

    void check_encoding(const Bytes& ours, const std::string& expected, pb::Message& theirs) const {
        check(has_early_oneof_ ? ours.size() == expected.size() : text_of(ours) == expected,
              theirs);
        check(theirs.ParseFromString(std::string(text_of(ours))), theirs);
        check(theirs.SerializeAsString() == expected, theirs);
    }

    template <class Message>
    void fill_message(Message& ours, pb::Message& theirs) {
        [&]<class... Entries>(List<Entries...>) {
            (fill_field(ours.*Entries::member, theirs,
                        theirs.GetDescriptor()->FindFieldByName(std::string(Entries::name))),
             ...);
        }(typename Table<Message>::Fields{});
    }

    template <class T>
    void fill_field(T& ours, pb::Message& theirs, Descriptor field) {
        if (below(4) == 0)
            return;
        if constexpr (Repeated<T>) {
            for (auto count = below(4); count > 0; --count)
                fill(ours.emplace_back(), theirs, field);
        } else if constexpr (Optional<T>) {
            ours = typename T::value_type();
            fill(*ours, theirs, field);
        } else {
            fill(ours, theirs, field);
        }
    }

    template <WireOneof Variant>
    void fill(Variant& ours, pb::Message& theirs, Descriptor) {
        const auto* oneof = theirs.GetDescriptor()->oneof_decl(0);
        const auto index = below(oneof->field_count());
        const Descriptor field = oneof->field(static_cast<int>(index));
        // We write these two before tags 6 to 8, where libprotobuf goes strictly by tag.
        has_early_oneof_ |= std::same_as<Variant, chat_item::Kind> && field->number() > 8;
        [&]<std::size_t... Index>(std::index_sequence<Index...>) {
            ((Index == index ? fill(payload_of(ours.template emplace<Index>()), theirs, field)
                             : void()),
             ...);
        }
        (std::make_index_sequence<std::variant_size_v<Variant>>{});
    }

    template <WireMessage Message>
    void fill(Message& ours, pb::Message& theirs, Descriptor field) {
        const auto* reflection = theirs.GetReflection();
        fill_message(ours, *(field->is_repeated() ? reflection->AddMessage(&theirs, field)
                                                  : reflection->MutableMessage(&theirs, field)));
    }

    template <class T>
    void fill(T& ours, pb::Message& theirs, Descriptor field) {
        // Every length of varint is about as likely as any other, and so is zero.
        const std::uint64_t bits = random_();
        ours = static_cast<T>(below(8) == 0 ? 0 : bits >> below(64));
        const auto* reflection = theirs.GetReflection();
        if constexpr (WireEnum<T>)
            reflection->SetEnumValue(&theirs, field, static_cast<int>(ours));
        else if constexpr (std::same_as<T, bool>)
            reflection->SetBool(&theirs, field, ours);
        else if constexpr (std::same_as<T, std::int32_t>)
            reflection->SetInt32(&theirs, field, ours);
        else if constexpr (std::same_as<T, std::uint32_t>)
            reflection->SetUInt32(&theirs, field, ours);
        else
            reflection->SetUInt64(&theirs, field, ours);
    }

    void fill(std::string& ours, pb::Message& theirs, Descriptor field) {
        static constexpr std::array pieces{"a", "é", "語", "🦉",
                                           "a run of ASCII, longer than 32 bytes"};
        for (auto count = below(8); count > 0; --count)
            ours += pieces[below(pieces.size())];
        if (field->is_repeated())
            theirs.GetReflection()->AddString(&theirs, field, ours);
        else
            theirs.GetReflection()->SetString(&theirs, field, ours);
    }

    void fill(Bytes& ours, pb::Message& theirs, Descriptor field) {
        for (auto count = below(3) * 70; count > 0; --count)
            ours.push_back(static_cast<std::uint8_t>(random_()));
        theirs.GetReflection()->SetString(&theirs, field, std::string(text_of(ours)));
    }

    std::uint64_t below(std::uint64_t bound) { return random_() % bound; }

    std::mt19937_64 random_{10};
    pb::DescriptorPool pool_;
    pb::DynamicMessageFactory factory_;
    bool has_early_oneof_ = false;
};

TEST_F(Differential, EveryMessageAgreesWithLibprotobuf) {
#define COMPARE(Message) compare<Message>();
    VELMOR_WIRE_MESSAGES(COMPARE)
}

} // namespace
} // namespace velmor::core::wire
