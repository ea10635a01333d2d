// Frames of the serial controller line, as docs/protocol.md defines them: the controller
// core's own (controller/core/frame.h), so that the host's serial port finds and writes
// frames exactly as every controller does.
#ifndef VEKBUS_FRAME_H
#define VEKBUS_FRAME_H

#include "controller/core/frame.h"

namespace vekbus {

using ctl::Crc16;
using ctl::EncodeFrame;
using ctl::Frame;
using ctl::FrameParser;
using ctl::Get16;
using ctl::Get32;
using ctl::kControlReply;
using ctl::kFrameCrcBytes;
using ctl::kFrameHeaderBytes;
using ctl::kFrameSync;
using ctl::kMaxFrameBytes;
using ctl::kMaxPayload;
using ctl::Put16;
using ctl::Put32;

}  // namespace vekbus

#endif
