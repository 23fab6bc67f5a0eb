// Little-endian reading and writing of journal record fields at fixed offsets of a byte buffer.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

namespace recordbytes {

template <typename T> T Read(std::span<const uint8_t> bytes, std::size_t offset) {
    static_assert(std::is_integral_v<T>);
    using U = std::make_unsigned_t<T>;
    U value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value |= static_cast<U>(static_cast<U>(bytes[offset + i]) << (8 * i));
    return static_cast<T>(value);
}

template <typename T> void Write(std::span<uint8_t> bytes, std::size_t offset, T value) {
    static_assert(std::is_integral_v<T>);
    using U = std::make_unsigned_t<T>;
    U u = static_cast<U>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bytes[offset + i] = static_cast<uint8_t>(u >> (8 * i));
}

template <std::size_t N> std::array<uint8_t, N> ReadBytes(std::span<const uint8_t> bytes, std::size_t offset) {
    std::array<uint8_t, N> out{};
    for (std::size_t i = 0; i < N; ++i)
        out[i] = bytes[offset + i];
    return out;
}

template <std::size_t N>
void WriteBytes(std::span<uint8_t> bytes, std::size_t offset, const std::array<uint8_t, N>& v) {
    for (std::size_t i = 0; i < N; ++i)
        bytes[offset + i] = v[i];
}

// Throws EConvertError when the buffer is shorter than the record it should hold.
void RequireSize(std::span<const uint8_t> bytes, std::size_t size, const char* layout);

} // namespace recordbytes
