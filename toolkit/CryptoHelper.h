#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

// Raised when a slice of Blowfish text decodes to more than one 64-byte block.
class BlowCryptorException : public std::runtime_error {
public:
    explicit BlowCryptorException(const std::string& what) : std::runtime_error(what) {}
};

// Base64 through OpenSSL, and Blowfish-CBC in the slice format the pages use
// for their authentication text: the plain text is cut into 64-byte slices,
// each encrypted (zero vector at the start of a call, chained across slices)
// into a zero-filled 64-byte block written as 88 Base64 characters. Decryption
// cuts each slice at its first zero byte.
class CryptoHelper {
public:
    enum Direction { Decrypt = 0, Encrypt = 1 };

    // No line breaks; empty for no bytes.
    static std::string Base64Encode(const void* bytes, std::size_t length);
    // Reads the text up to its first NUL; what cannot be decoded ends the result.
    static std::string Base64Decode(const std::string& text);

    // Throws BlowCryptorException when decrypting a slice that decodes to more
    // than 64 bytes.
    static std::string BlowfishCrypt(const std::string& text, const std::string& key, Direction direction);
    // BlowfishCrypt in the decrypt direction.
    static std::string BlowfishCryptString(const std::string& text, const std::string& key);
};
