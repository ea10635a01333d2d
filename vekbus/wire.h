// The commands and replies of the serial line (docs/protocol.md): command codes, request
// payloads and the reply payload, both ways between a Request/Reply and a Frame.
#ifndef VEKBUS_WIRE_H
#define VEKBUS_WIRE_H

#include <cstdint>

#include "vekbus/frame.h"
#include "vekbus/port.h"

namespace vekbus {

// Command code of each operation: its Op value plus one (0 is no command).
constexpr uint8_t CommandCode(Op op) { return static_cast<uint8_t>(static_cast<int>(op) + 1); }

// Outcome byte of a reply.
enum class Outcome : uint8_t {
  Accepted = 0,
  RefusedFull = 1,     // path buffer cannot take the batch
  RefusedGap = 2,      // batch starts beyond the points received so far
  RefusedBadFrame = 3, // unknown command or wrong payload length
};

constexpr int kReplyPayloadBytes = 10;

// A request as it goes out. firstPoint: index of the batch's first point within the path
// (AddPathpoints only).
Frame EncodeRequest(const Request& r, uint8_t seq, uint32_t firstPoint);

// A request as a device reads it; points are copied into pointStore (room for VEK_MAX_BATCH).
// False when the command is unknown or the payload does not fit it.
bool DecodeRequest(const Frame& f, Request& r, uint32_t& firstPoint, int32_t* pointStore);

Frame EncodeReply(uint8_t addr, uint8_t seq, uint8_t cmd, const Reply& reply, Outcome outcome);
// False when the payload is not a reply's.
bool DecodeReply(const Frame& f, Reply& reply, Outcome& outcome);

// Bytes on the line for a request and its reply (with framing).
int RequestFrameBytes(const Request& r);
constexpr int kReplyFrameBytes = kFrameHeaderBytes + kReplyPayloadBytes + kFrameCrcBytes;

}  // namespace vekbus

#endif
