// The machine context as state files store it: a 1688-byte little-endian image in which the
// memory-map, run-control, timer, PIO and model fields sit at fixed offsets.
#pragma once

#include <cstdint>

namespace kite {

struct Machine;

constexpr int kContextImageSize = 1688;

// Offsets of the fields in the image (32-bit unless noted).
namespace ctx_image {
constexpr int kIplMap = 36;
constexpr int kVramWindow = 40;
constexpr int kVramWindowText = 44;
constexpr int kGramSelect = 48;
constexpr int kVideoGate = 52;
constexpr int kZ80MaxClock = 56;
constexpr int kNowZ80Clock = 60;
constexpr int kRunState = 64;
constexpr int kResetRequest = 68;
constexpr int kIplRequest = 72;
constexpr int kStopped = 76;
constexpr int kIoReady = 80;
constexpr int kPitStart = 88;     // 3 x signed 64-bit
constexpr int kPitReadTime = 112; // 3 x 64-bit
constexpr int kPitAccess = 136;   // 3 x 32-bit
constexpr int kPitReload = 148;   // 3 x 16-bit
constexpr int kPioBCtlState = 156;
constexpr int kPioBVector = 160;       // 8-bit
constexpr int kPioBMask = 161;         // 8-bit
constexpr int kKeyWatchRow = 162;      // 8-bit
constexpr int kKeyWatchCallback = 164; // only null or not matters
constexpr int kMzmode = 172;
// The display state (the screen composer's fields).
constexpr int kDisplayMode = 1204;
constexpr int kGraphicsShown = 1208;
constexpr int kTextShown = 1212;
constexpr int kPriorityGraphics = 1216;
constexpr int kTextColor = 1220;
constexpr int kBackgroundColor = 1224;
constexpr int kPlaneMask = 1228; // 3 x 8-bit

// The ranges a state load takes back, [first, last] inclusive.
constexpr int kMapRangeFirst = 36, kMapRangeLast = 75;
constexpr int kDeviceRangeFirst = 80, kDeviceRangeLast = 167;
constexpr int kDisplayRangeFirst = 1204, kDisplayRangeLast = 1251;
} // namespace ctx_image

// Fills the image: zeros, then every field above.
void context_image_write(const Machine& m, uint8_t* image);

// The model stored in an image.
int32_t context_image_mzmode(const uint8_t* image);

// Takes back the memory-map and run-control range (36-75) and the timer and PIO range
// (80-167). A stored key watch becomes the PIO's own key-change operation.
void context_image_restore(Machine& m, const uint8_t* image);

// Takes back the display state (1204-1251): monitor, enables, priority, colours, planes.
void context_image_restore_display(Machine& m, const uint8_t* image);

} // namespace kite
