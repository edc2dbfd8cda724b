// OpenSSL's libcrypto is loaded with the first digest or signature check
// instead of with the program: binding its thousands of symbols at start
// cost more than anything the client itself does before the login window
// shows, and nothing there needs it. The functions the client calls are
// defined here, in its place at link time, and forward to the library once
// it is loaded. Without the library a digest or a check fails.
//
// Hidden, so that the library's own calls to these names can never be bound
// to these forwarders instead of to the library itself.
#pragma GCC visibility push(hidden)
#include <openssl/evp.h>
#include <openssl/x509.h>
#pragma GCC visibility pop

#include "platform/late_library.h"

namespace {

#define QUARVEL_CRYPTO_CALLS(X)                                                                              \
    X(EVP_Digest)                                                                                            \
    X(EVP_md5)                                                                                               \
    X(EVP_sha256)                                                                                            \
    X(EVP_MD_CTX_new)                                                                                        \
    X(EVP_MD_CTX_free)                                                                                       \
    X(EVP_DigestInit_ex)                                                                                     \
    X(EVP_DigestUpdate)                                                                                      \
    X(EVP_DigestFinal_ex)                                                                                    \
    X(EVP_DigestVerifyInit)                                                                                  \
    X(EVP_DigestVerify)                                                                                      \
    X(EVP_PKEY_new_raw_public_key)                                                                           \
    X(EVP_PKEY_get_base_id)                                                                                  \
    X(EVP_PKEY_free)                                                                                         \
    X(d2i_PUBKEY)

QUARVEL_LATE_LIBRARY(CryptoLibrary, crypto, "libcrypto.so.3", QUARVEL_CRYPTO_CALLS)

} // namespace

extern "C" {

int EVP_Digest(const void* data, size_t count, unsigned char* md, unsigned int* size, const EVP_MD* type,
               ENGINE* engine) {
    return crypto().loaded ? crypto().EVP_Digest(data, count, md, size, type, engine) : 0;
}

const EVP_MD* EVP_md5() {
    return crypto().loaded ? crypto().EVP_md5() : nullptr;
}

const EVP_MD* EVP_sha256() {
    return crypto().loaded ? crypto().EVP_sha256() : nullptr;
}

EVP_MD_CTX* EVP_MD_CTX_new() {
    return crypto().loaded ? crypto().EVP_MD_CTX_new() : nullptr;
}

void EVP_MD_CTX_free(EVP_MD_CTX* context) {
    if (context != nullptr && crypto().loaded) {
        crypto().EVP_MD_CTX_free(context);
    }
}

int EVP_DigestInit_ex(EVP_MD_CTX* context, const EVP_MD* type, ENGINE* engine) {
    return crypto().loaded ? crypto().EVP_DigestInit_ex(context, type, engine) : 0;
}

int EVP_DigestUpdate(EVP_MD_CTX* context, const void* data, size_t count) {
    return crypto().loaded ? crypto().EVP_DigestUpdate(context, data, count) : 0;
}

int EVP_DigestFinal_ex(EVP_MD_CTX* context, unsigned char* md, unsigned int* size) {
    return crypto().loaded ? crypto().EVP_DigestFinal_ex(context, md, size) : 0;
}

int EVP_DigestVerifyInit(EVP_MD_CTX* context, EVP_PKEY_CTX** key_context, const EVP_MD* type, ENGINE* engine,
                         EVP_PKEY* key) {
    return crypto().loaded ? crypto().EVP_DigestVerifyInit(context, key_context, type, engine, key) : 0;
}

int EVP_DigestVerify(EVP_MD_CTX* context, const unsigned char* signature, size_t signature_size,
                     const unsigned char* data, size_t size) {
    return crypto().loaded ? crypto().EVP_DigestVerify(context, signature, signature_size, data, size) : 0;
}

EVP_PKEY* EVP_PKEY_new_raw_public_key(int type, ENGINE* engine, const unsigned char* key, size_t size) {
    return crypto().loaded ? crypto().EVP_PKEY_new_raw_public_key(type, engine, key, size) : nullptr;
}

int EVP_PKEY_get_base_id(const EVP_PKEY* key) {
    return crypto().loaded ? crypto().EVP_PKEY_get_base_id(key) : EVP_PKEY_NONE;
}

void EVP_PKEY_free(EVP_PKEY* key) {
    if (key != nullptr && crypto().loaded) {
        crypto().EVP_PKEY_free(key);
    }
}

EVP_PKEY* d2i_PUBKEY(EVP_PKEY** out, const unsigned char** bytes, long size) {
    return crypto().loaded ? crypto().d2i_PUBKEY(out, bytes, size) : nullptr;
}

} // extern "C"
