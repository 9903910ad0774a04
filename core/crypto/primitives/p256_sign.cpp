// OpenSSL 3.0 has no deterministic ECDSA, so signing alone goes through libgcrypt.

#include "crypto/primitives/digest.h"
#include "crypto/primitives/openssl.h"
#include "crypto/primitives/p256.h"

#include <gcrypt.h>

#include <mutex>

namespace velmor::core::crypto::p256 {
namespace {

using Expression = Owned<gcry_sexp, gcry_sexp_release>;

constexpr unsigned secure_pool_bytes = 32 * 1024;

Expression build(const char* format, ByteSpan value) {
    gcry_sexp_t built = nullptr;
    must(!gcry_sexp_build(&built, nullptr, format, static_cast<int>(value.size()), value.data()));
    return Expression(built);
}

/// An expression built from secure memory lives there too, and is wiped when it is released.
Expression signing_key(Scalar scalar) {
    const Owned<std::uint8_t, gcry_free> secure(
        static_cast<std::uint8_t*>(must(gcry_malloc_secure(scalar_size))));
    std::ranges::copy(scalar, secure.get());
    return build("(private-key (ecc (curve nistp256) (d %b)))", {secure.get(), scalar_size});
}

void copy_number(const Expression& from, const char* name, std::span<std::uint8_t> out) {
    const Expression entry(must(gcry_sexp_find_token(from.get(), name, 0)));
    const Owned<gcry_mpi, gcry_mpi_release> number(
        must(gcry_sexp_nth_mpi(entry.get(), 1, GCRYMPI_FMT_USG)));
    const auto digits = out.last((gcry_mpi_get_nbits(number.get()) + 7) / 8);
    must(!gcry_mpi_print(GCRYMPI_FMT_USG, digits.data(), digits.size(), nullptr, number.get()));
}

Signature sign_once(Scalar private_key, ByteSpan message) {
    const Expression data = build("(data (flags rfc6979) (hash sha256 %b))", sha256({message}));
    gcry_sexp_t signed_data = nullptr;
    must(!gcry_pk_sign(&signed_data, data.get(), signing_key(private_key).get()));
    const Expression result(signed_data);

    Signature signature{};
    copy_number(result, "r", std::span(signature).first<scalar_size>());
    copy_number(result, "s", std::span(signature).last<scalar_size>());
    return signature;
}

void initialise_gcrypt() {
    // The process that loaded us may have made its own choices.
    if (!gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
        gcry_control(GCRYCTL_SET_PREFERRED_RNG_TYPE, GCRY_RNG_TYPE_SYSTEM);
        must(gcry_check_version(nullptr));
        gcry_control(GCRYCTL_DISABLE_SECMEM_WARN);
        gcry_control(GCRYCTL_AUTO_EXPAND_SECMEM, secure_pool_bytes);
        gcry_control(GCRYCTL_INIT_SECMEM, secure_pool_bytes);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED);
    }
    // libgcrypt fills a cache of the curve's constants, without a lock, at the curve's first use.
    // Two first signatures at once would both fill it and leak one copy, so one comes first here.
    constexpr ByteArray<scalar_size> one = [] {
        ByteArray<scalar_size> scalar{};
        scalar.back() = 1;
        return scalar;
    }();
    sign_once(one, {});
}

} // namespace

Signature sign(Scalar private_key, ByteSpan message) {
    static std::once_flag initialised;
    std::call_once(initialised, initialise_gcrypt);
    return sign_once(private_key, message);
}

} // namespace velmor::core::crypto::p256
