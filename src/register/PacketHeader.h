// The 6-byte header that opens every packet to and from the register.
#pragma once

#include <cstdint>

#pragma pack(push, 1)
struct T500PacketHeader {
    uint8_t Len = 0;       // bytes that follow this one: 5 + payload length
    uint8_t CSet = 0;      // command set number
    uint8_t Cop = 0;       // 1 open the set, 2 close it, 17 execute a command
    uint8_t ExtraData = 0; // always 0 in requests
    uint8_t LogN = 0;      // logical number
    uint8_t Error = 0;     // 0 in requests; in answers 0 = success, 13 = "E" code in the payload
};
#pragma pack(pop)
static_assert(sizeof(T500PacketHeader) == 6);

namespace ecrpacket {
inline constexpr int HeaderSize = 6;
inline constexpr int MaxPayload = 250;
inline constexpr uint8_t CopOpenSet = 1;
inline constexpr uint8_t CopCloseSet = 2;
inline constexpr uint8_t CopCommand = 17;
} // namespace ecrpacket
