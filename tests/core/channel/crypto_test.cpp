#include "base/utf8.h"
#include "core/channel/fixtures/ends.h"
#include "crypto/identity_store.h"
#include "ffi/device_identity.h"
#include "refusal.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace velmor::core::crypto {
namespace {

using core::channel::invitation;
using core::channel::invitation_expiry;
using enum VelmorError::Kind;

Result<> broken_random(std::span<std::uint8_t>) {
    return fail(RandomnessFailed);
}

TEST(Identity, SignsThePublishedVectorOfRfc6979) {
    const auto key = IdentityKey::generate([](std::span<std::uint8_t> out) -> Result<> {
        EXPECT_TRUE(
            from_hex("C9AFA9D845BA75166B5C215767B1D6934E50C3DB36E89B127B8A622B120F6721", out));
        return {};
    });
    const IdentityPublicKey public_key = *key->public_key();
    EXPECT_EQ(to_hex(public_key.bytes()),
              "0360fed4ba255a9d31c961eb74c6356d68c049b8923b61fa6ce669622e60f29fb6");
    const auto signature = key->sign(bytes_of("sample"))->bytes();
    EXPECT_EQ(to_hex(signature),
              "efd48b2aacb6a8fd1140dd9cd45e81d69d2c877b56aaf991c34d0ea84eaf3716"
              "f7cb1c942d657c41d436c7a1b6e29f65f3e900dbb9aff4064dc4ab2f843acda8");
    EXPECT_TRUE(public_key.verify(bytes_of("sample"), signature));
    EXPECT_EQ(refusal(public_key.verify(bytes_of("sampld"), signature)),
              SignatureVerificationFailed);
    for (const std::uint8_t out_of_range : {0x00, 0xFF})
        EXPECT_EQ(refusal(public_key.verify({}, Bytes(64, out_of_range))),
                  InvalidIdentitySignature);
    EXPECT_FALSE(IdentityPublicKey::from_bytes(public_key.uncompressed_sec1_bytes()));
}

TEST(Identity, IsStoredOnceAndRefusedWhenItsFileIsUnsafe) {
    const testing::TemporaryFolder folder;
    const std::string path = folder.path("keys/device-identity");
    const FileIdentityKeyStore store(path);
    EXPECT_EQ(refusal(IdentityKey::load_or_generate(store, broken_random)), RandomnessFailed);
    const auto created = IdentityKey::load_or_generate(store);
    EXPECT_EQ(folder.files(), std::vector<std::string>{"keys/device-identity"});
    EXPECT_EQ(IdentityKey::load_or_generate(store).value().public_key(), created->public_key());

    ASSERT_EQ(::truncate(path.c_str(), 31), 0);
    EXPECT_EQ(refusal(IdentityKey::load_or_generate(store)), InvalidIdentityKeyMaterial);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    EXPECT_EQ(refusal(IdentityKey::load_or_generate(store)), IdentityFilePermissions);
}

TEST(Identity, MakesItsFoldersForTheOwnerAloneWhateverTheUmask) {
    const testing::TemporaryFolder folder;
    const mode_t former = ::umask(0);
    const auto created = IdentityKey::load_or_generate(
        FileIdentityKeyStore(folder.path("state/keys/device-identity")));
    ::umask(former);
    ASSERT_TRUE(created);
    for (const auto& [name, mode] :
         {std::pair{"state", 0700}, {"state/keys", 0700}, {"state/keys/device-identity", 0600}}) {
        struct stat status {};
        ASSERT_EQ(::stat(folder.path(name).c_str(), &status), 0) << name;
        EXPECT_EQ(status.st_mode & 07777, mode_t(mode)) << name;
    }
}

TEST(Identity, LoadsAnOwnerOnlyFileOfExactlyOneScalar) {
    const testing::TemporaryFolder folder;
    const std::string path = folder.path("device-identity");
    const FileIdentityKeyStore store(path);
    const auto created = IdentityKey::load_or_generate(store);
    ASSERT_EQ(::chmod(path.c_str(), 0400), 0);
    EXPECT_EQ(IdentityKey::load_existing(store).value()->public_key(), created->public_key());

    for (const Bytes& contents : {Bytes(33, 1), Bytes(32, 0)}) {
        ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_EQ(std::fwrite(contents.data(), 1, contents.size(), file), contents.size());
        std::fclose(file);
        EXPECT_EQ(refusal(IdentityKey::load_existing(store)), InvalidIdentityKeyMaterial);
    }
}

TEST(Identity, AFailedStoreGivesNoKeyAndLeavesNoTemporaryFile) {
    const testing::TemporaryFolder folder;
    std::fclose(std::fopen(folder.path("plain").c_str(), "w"));
    ASSERT_EQ(::mkdir(folder.path("taken").c_str(), 0700), 0);
    std::fclose(std::fopen(folder.path("taken/kept").c_str(), "w"));
    const auto material = IdentityKeyMaterial::from_bytes(SecretBytes(Bytes(32, 1)));
    // A folder that is a file, a file that is a folder, and a path that names no file.
    for (const char* name : {"plain/device-identity", "taken", "fresh/"}) {
        const std::string path = folder.path(name);
        EXPECT_EQ(refusal(FileIdentityKeyStore(path).store(*material)), Io) << name;
        EXPECT_EQ(ffi::DeviceIdentity::load_or_generate(path).error(), FfiError::IdentityStorage);
    }
    EXPECT_EQ(refusal(IdentityKey::load_or_generate(FileIdentityKeyStore(folder.path("new/")))),
              Io);
    EXPECT_EQ(folder.files(), (std::vector<std::string>{"plain", "taken/kept"}));
    struct stat status {};
    EXPECT_EQ(::stat(folder.path("fresh").c_str(), &status), 0);
    EXPECT_EQ(refusal(FileIdentityKeyStore(std::string("a\0b", 3)).load()), Io);
}

TEST(Identity, RefusesAPathThatIsNotUTF8AndWritesNothing) {
    const testing::TemporaryFolder folder;
    // Ill-formed in the file's name, in a folder's, and a surrogate spelled out.
    for (const char* name : {"\xFF\xFE-id", "\xC0\x80/device-identity", "\xED\xA0\x80-id"}) {
        const auto loaded = ffi::DeviceIdentity::load_or_generate(folder.path(name));
        ASSERT_FALSE(loaded) << name;
        EXPECT_EQ(loaded.error(), FfiError::IdentityStorage) << name;
    }
    EXPECT_TRUE(folder.files().empty());
    EXPECT_TRUE(ffi::DeviceIdentity::load_or_generate(folder.path("\xC3\xA9-id")));
}

TEST(Identity, NamesItsTemporaryFileAfterTheFileNameAsText) {
    const testing::TemporaryFolder folder;
    // The counter belongs to the process, so every number that it may have reached is taken.
    for (int counter = 0; counter < 256; ++counter) {
        const std::string taken = ".\xEF\xBF\xBD"
                                  "a\xEF\xBF\xBD\xEF\xBF\xBD." +
                                  std::to_string(::getpid()) + '.' + std::to_string(counter) +
                                  ".tmp";
        std::fclose(std::fopen(folder.path(taken).c_str(), "w"));
    }
    const auto material = IdentityKeyMaterial::from_bytes(SecretBytes(Bytes(32, 1)));
    EXPECT_EQ(refusal(FileIdentityKeyStore(folder.path("\xE2\x82"
                                                       "a\xC0\x80"))
                          .store(*material)),
              Io);
    EXPECT_EQ(folder.files().size(), 256U);
}

TEST(Text, ReplacesEachIllFormedPartOnce) {
    const std::string r = "\xEF\xBF\xBD";
    const std::pair<std::string, std::string> cases[] = {
        {"a\xFF"
         "b",
         "a" + r + "b"},
        {"\xE2\x82", r},
        {"\xF0\x9F\x98"
         "a",
         r + "a"},
        {"\xED\xA0\x80", r + r + r},
        {"\xF4\x90\x80\x80", r + r + r + r},
        {"\xC0\xAF", r + r},
        {"\xC3\xA9\xF0\x9F\xA6\x89", "\xC3\xA9\xF0\x9F\xA6\x89"},
    };
    for (const auto& [text, replaced] : cases)
        EXPECT_EQ(with_replacement_characters(text), replaced) << text;
}

TEST(Device, IdsAndNamesHaveOneForm) {
    EXPECT_EQ(DeviceId::parse("000A" + std::string(28, 'F'))->to_string(),
              "000a" + std::string(28, 'f'));
    for (const std::string& bad :
         {std::string(31, 'a'), std::string(32, 'g'), "-1" + std::string(30, 'a')})
        EXPECT_EQ(refusal(DeviceId::parse(bad)), InvalidDeviceId) << bad;

    EXPECT_EQ(sanitize_device_name("  Ann's\u200B  phone\n"), "Ann's phone");
    EXPECT_EQ(sanitize_device_name("\t \u3000"), std::nullopt);
    EXPECT_EQ(sanitize_device_name("e\u0301\u0301\u200B\u0301\u0301"), "e\u0301\u0301");
    EXPECT_EQ(sanitize_device_name(std::string(63, 'a') + " b"), std::string(63, 'a') + ' ');
}

TEST(QrText, DecodesUntilItExpiresAndOnlyUnaltered) {
    const std::string text = *invitation().encode_qr();
    EXPECT_EQ(text.size(), 159U);
    EXPECT_EQ(PairingPayload::decode_qr(text, invitation_expiry - 1).value().encode_qr(), text);
    EXPECT_EQ(refusal(PairingPayload::decode_qr(text, invitation_expiry)), PairingPayloadExpired);
    EXPECT_EQ(refusal(PairingPayload::decode_qr(text + '=', 0)), MalformedPairingPayload);
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::string altered = text;
        ++altered[i];
        EXPECT_EQ(refusal(PairingPayload::decode_qr(altered, 0)), MalformedPairingPayload) << i;
    }

    PairingPayload later = invitation();
    later.protocol_version = 3;
    EXPECT_EQ(refusal(PairingPayload::decode_qr(*later.encode_qr(), 0)), PairingProtocolMismatch);
}

TEST(ManualCode, ForgivesTypingButNotMistakes) {
    const PairingPayload payload = invitation();
    std::string typed = payload.manual_code->display();
    EXPECT_EQ(typed.size(), 17U);
    std::ranges::transform(typed, typed.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_EQ(ManualPairingCode::parse(' ' + typed + '\n').value().canonical(),
              payload.manual_code->canonical());
    const std::string mistyped = (typed[0] == 'a' ? 'b' : 'a') + typed.substr(1);
    for (const std::string& bad : {typed + '\v', typed + 'a', typed.substr(1), mistyped})
        EXPECT_EQ(refusal(ManualPairingCode::parse(bad)), InvalidManualCode) << bad;
}

TEST(KeyAgreement, RefusesALowOrderKeyAndAForeignTranscript) {
    const IdentityPublicKey identity = invitation().host_identity_public_key;
    auto own = *EphemeralKeyPair::generate();
    const PairingTranscript transcript{own.public_key(), {}, {}, identity, identity};
    EXPECT_EQ(refusal(std::move(own).establish_authenticated({}, transcript)), LowOrderPeerKey);
    EXPECT_EQ(refusal(EphemeralKeyPair::generate().value().establish_authenticated({}, transcript)),
              TranscriptMismatch);
    EXPECT_EQ(refusal(EphemeralKeyPair::generate(broken_random)), RandomnessFailed);
}

TEST(RecordCipher, StopsBeforeANonceWouldRepeat) {
    channel::SessionChannel cipher(Key(), Key(), UINT64_MAX - 1);
    Bytes sealed;
    EXPECT_EQ(cipher.encrypt({}, {}, sealed), UINT64_MAX - 1);
    EXPECT_TRUE(cipher.decrypt(UINT64_MAX - 1, sealed, {}));
    EXPECT_EQ(refusal(cipher.encrypt({}, {}, sealed)), NonceExhausted);
    EXPECT_EQ(refusal(cipher.decrypt(UINT64_MAX, sealed, {})), NonceExhausted);
}

} // namespace
} // namespace velmor::core::crypto
