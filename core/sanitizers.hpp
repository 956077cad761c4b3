#pragma once
// OLV_ADDRESS_SANITIZER is 1 in a build checked by AddressSanitizer, else 0.
// g++ says so with __SANITIZE_ADDRESS__, clang only by
// __has_feature(address_sanitizer); test this macro rather than either.
#if defined(__SANITIZE_ADDRESS__)
#define OLV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OLV_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef OLV_ADDRESS_SANITIZER
#define OLV_ADDRESS_SANITIZER 0
#endif
