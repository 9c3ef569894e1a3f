#pragma once
// Window message ids, virtual-key codes, key flags and the packing of message
// parameters. The numbers are the classic desktop values the engine code was
// written against, so its window procedure keeps them unchanged.

#include <cstdint>

namespace platform
{

struct Message
{
    uint32_t id = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

// Message ids.
constexpr uint32_t kMsgNull = 0;
constexpr uint32_t kMsgDestroy = 2;
constexpr uint32_t kMsgSize = 5;
constexpr uint32_t kMsgActivate = 6;
constexpr uint32_t kMsgSetFocus = 7;
constexpr uint32_t kMsgKillFocus = 8;
constexpr uint32_t kMsgPaint = 15;
constexpr uint32_t kMsgClose = 16;
constexpr uint32_t kMsgQuit = 18;
constexpr uint32_t kMsgEraseBackground = 20;
constexpr uint32_t kMsgShowWindow = 24;
constexpr uint32_t kMsgSetCursor = 32;
constexpr uint32_t kMsgKeyDown = 256;
constexpr uint32_t kMsgKeyUp = 257;
constexpr uint32_t kMsgChar = 258;
constexpr uint32_t kMsgCommand = 273;
constexpr uint32_t kMsgTimer = 275;
constexpr uint32_t kMsgMouseMove = 512;
constexpr uint32_t kMsgLButtonDown = 513;
constexpr uint32_t kMsgLButtonUp = 514;
constexpr uint32_t kMsgLButtonDoubleClick = 515; // never produced: no double-click style
constexpr uint32_t kMsgRButtonDown = 516;
constexpr uint32_t kMsgRButtonUp = 517;
constexpr uint32_t kMsgRButtonDoubleClick = 518;
constexpr uint32_t kMsgMButtonDown = 519;
constexpr uint32_t kMsgMButtonUp = 520;
constexpr uint32_t kMsgMButtonDoubleClick = 521;
constexpr uint32_t kMsgMouseWheel = 522;
constexpr uint32_t kMsgMouseLeave = 675;
constexpr uint32_t kMsgUser = 1024;

// The engine's private messages (posted with both parameters 0).
constexpr uint32_t kMsgStartupFlow = 1041;
constexpr uint32_t kMsgSuspend = 1042;
constexpr uint32_t kMsgFrameTick = 1043;
constexpr uint32_t kMsgFormCommand = 1064;

// kMsgActivate: low word of wParam.
constexpr uint32_t kActivateInactive = 0;
constexpr uint32_t kActivateActive = 1;
constexpr uint32_t kActivateClick = 2;

// kMsgSize: wParam.
constexpr uint32_t kSizeRestored = 0;
constexpr uint32_t kSizeMinimized = 1;

// kMsgSetCursor: low word of lParam (hit test).
constexpr uint32_t kHitClient = 1;

// Mouse key flags (low word of wParam of the mouse messages).
constexpr uint32_t kMouseFlagLeft = 0x0001;
constexpr uint32_t kMouseFlagRight = 0x0002;
constexpr uint32_t kMouseFlagShift = 0x0004;
constexpr uint32_t kMouseFlagControl = 0x0008;
constexpr uint32_t kMouseFlagMiddle = 0x0010;

// One wheel notch.
constexpr int kWheelDelta = 120;

// Key-message lParam: bits 0-15 repeat count, bit 30 previous key state,
// bit 31 transition (set on key-up).
constexpr intptr_t kKeyPreviousStateBit = intptr_t(1) << 30;
constexpr intptr_t kKeyTransitionBit = intptr_t(1) << 31;

// Virtual-key codes. Letters are 'A'..'Z' (65..90), digits '0'..'9' (48..57).
constexpr uint32_t kVkBack = 8;
constexpr uint32_t kVkTab = 9;
constexpr uint32_t kVkClear = 12;
constexpr uint32_t kVkReturn = 13;
constexpr uint32_t kVkShift = 16;
constexpr uint32_t kVkControl = 17;
constexpr uint32_t kVkMenu = 18; // Alt
constexpr uint32_t kVkPause = 19;
constexpr uint32_t kVkCapital = 20;
constexpr uint32_t kVkEscape = 27;
constexpr uint32_t kVkSpace = 32;
constexpr uint32_t kVkPrior = 33; // Page Up
constexpr uint32_t kVkNext = 34;  // Page Down
constexpr uint32_t kVkEnd = 35;
constexpr uint32_t kVkHome = 36;
constexpr uint32_t kVkLeft = 37;
constexpr uint32_t kVkUp = 38;
constexpr uint32_t kVkRight = 39;
constexpr uint32_t kVkDown = 40;
constexpr uint32_t kVkSnapshot = 44;
constexpr uint32_t kVkInsert = 45;
constexpr uint32_t kVkDelete = 46;
constexpr uint32_t kVkLWin = 91;
constexpr uint32_t kVkRWin = 92;
constexpr uint32_t kVkApps = 93;
constexpr uint32_t kVkNumpad0 = 96; // ..105 for 9
constexpr uint32_t kVkMultiply = 106;
constexpr uint32_t kVkAdd = 107;
constexpr uint32_t kVkSubtract = 109;
constexpr uint32_t kVkDecimal = 110;
constexpr uint32_t kVkDivide = 111;
constexpr uint32_t kVkF1 = 112; // ..123 for F12, ..135 for F24
constexpr uint32_t kVkF10 = 121;
constexpr uint32_t kVkNumLock = 144;
constexpr uint32_t kVkScroll = 145;
constexpr uint32_t kVkLShift = 160;
constexpr uint32_t kVkRShift = 161;
constexpr uint32_t kVkLControl = 162;
constexpr uint32_t kVkRControl = 163;
constexpr uint32_t kVkLMenu = 164;
constexpr uint32_t kVkRMenu = 165;
constexpr uint32_t kVkOemSemicolon = 186; // ;:
constexpr uint32_t kVkOemPlus = 187;      // =+
constexpr uint32_t kVkOemComma = 188;
constexpr uint32_t kVkOemMinus = 189;
constexpr uint32_t kVkOemPeriod = 190;
constexpr uint32_t kVkOemSlash = 191; // /?
constexpr uint32_t kVkOemTilde = 192; // `~
constexpr uint32_t kVkOemOpenBracket = 219;
constexpr uint32_t kVkOemBackslash = 220;
constexpr uint32_t kVkOemCloseBracket = 221;
constexpr uint32_t kVkOemQuote = 222;

// Parameter packing.
constexpr intptr_t MakeLParam(int low, int high)
{
    return intptr_t(uint32_t(uint16_t(low)) | (uint32_t(uint16_t(high)) << 16));
}
constexpr uintptr_t MakeWParam(int low, int high)
{
    return uintptr_t(uint32_t(uint16_t(low)) | (uint32_t(uint16_t(high)) << 16));
}
constexpr uint16_t LowWord(uintptr_t v)
{
    return uint16_t(v & 0xFFFFu);
}
constexpr uint16_t HighWord(uintptr_t v)
{
    return uint16_t((v >> 16) & 0xFFFFu);
}
// The signed halves of a mouse message's lParam (client coordinates).
constexpr int MouseX(intptr_t lParam)
{
    return int16_t(uint16_t(uintptr_t(lParam) & 0xFFFFu));
}
constexpr int MouseY(intptr_t lParam)
{
    return int16_t(uint16_t((uintptr_t(lParam) >> 16) & 0xFFFFu));
}
// The signed wheel delta in the high word of a wheel message's wParam.
constexpr int WheelDelta(uintptr_t wParam)
{
    return int16_t(HighWord(wParam));
}
// The repeat count and previous-state bit of a key or character message.
constexpr int KeyRepeatCount(intptr_t lParam)
{
    return int(uintptr_t(lParam) & 0xFFu);
}
constexpr bool KeyPreviousState(intptr_t lParam)
{
    return (lParam & kKeyPreviousStateBit) != 0;
}

} // namespace platform
