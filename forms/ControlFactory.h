#pragma once
// The kinds of control a "Controls" list may hold, by their type keyword.

class Control;
class Stream;

// Matches one type keyword (exact case) and makes an empty control of that
// kind; null, with nothing but whitespace read, when none matches.
Control* ReadControlKind(Stream& stream);
