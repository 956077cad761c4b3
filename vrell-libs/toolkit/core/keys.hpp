/*
 * Keeps the enum, the key count and the name rows in step by expanding one list, VRELL_TK_KEYS,
 * with a different ROW macro for each. Here the list yields the enumerators and then a sum of +1
 * terms that becomes kKeyCount; keys.cpp expands it again into an array of kKeyCount rows. That
 * array is indexed by the key's number, as is the keys-down bitset in InputState, so all
 * expansions must use the same unfiltered list. The list macro stays defined after the header so
 * that other sources can expand it, while the small ROW macros are undefined right after use.
 */
#pragma once
// The toolkit's keys and its key-name table.
//
// Each key has one name (what `key_name` gives), and the table accepts a few
// more spellings for it: the single character it types ("-" for Minus, "a"
// for A), the physical key-code name ("KeyA", "Digit0", "NumpadAdd",
// "BracketLeft", "ArrowUp"), the names of the key-chord library ("Num0",
// "Up", "Equals") and its aliases ("esc", "return", "pgup", "page up", "↑",
// ...). Lookup compares exactly first, then with ASCII letters folded to
// lower case.
#include <cstdint>
#include <optional>
#include <string_view>

namespace vrell::tk {

// ROW(enumerator, name, typed character or "", physical code name or "")
#define VRELL_TK_KEYS(ROW)                                       \
  ROW(ArrowDown, "ArrowDown", "", "ArrowDown")                   \
  ROW(ArrowLeft, "ArrowLeft", "", "ArrowLeft")                   \
  ROW(ArrowRight, "ArrowRight", "", "ArrowRight")                \
  ROW(ArrowUp, "ArrowUp", "", "ArrowUp")                         \
  ROW(Escape, "Escape", "", "Escape")                            \
  ROW(Tab, "Tab", "", "Tab")                                     \
  ROW(Backspace, "Backspace", "", "Backspace")                   \
  ROW(Enter, "Enter", "", "Enter")                               \
  ROW(Space, "Space", " ", "Space")                              \
  ROW(Insert, "Insert", "", "Insert")                            \
  ROW(Delete, "Delete", "", "Delete")                            \
  ROW(Home, "Home", "", "Home")                                  \
  ROW(End, "End", "", "End")                                     \
  ROW(PageUp, "PageUp", "", "PageUp")                            \
  ROW(PageDown, "PageDown", "", "PageDown")                      \
  ROW(Copy, "Copy", "", "Copy")                                  \
  ROW(Cut, "Cut", "", "Cut")                                     \
  ROW(Paste, "Paste", "", "Paste")                               \
  ROW(Colon, "Colon", ":", "")                                   \
  ROW(Comma, "Comma", ",", "Comma")                              \
  ROW(Backslash, "Backslash", "\\", "Backslash")                 \
  ROW(Slash, "Slash", "/", "Slash")                              \
  ROW(Pipe, "Pipe", "|", "")                                     \
  ROW(Questionmark, "Questionmark", "?", "")                     \
  ROW(Exclamationmark, "Exclamationmark", "!", "")               \
  ROW(OpenBracket, "OpenBracket", "[", "BracketLeft")            \
  ROW(CloseBracket, "CloseBracket", "]", "BracketRight")         \
  ROW(OpenCurlyBracket, "OpenCurlyBracket", "{", "")             \
  ROW(CloseCurlyBracket, "CloseCurlyBracket", "}", "")           \
  ROW(Backtick, "Backtick", "`", "Backquote")                    \
  ROW(Minus, "Minus", "-", "Minus")                              \
  ROW(Period, "Period", ".", "Period")                           \
  ROW(Plus, "Plus", "+", "")                                     \
  ROW(Equals, "Equals", "=", "Equal")                            \
  ROW(Semicolon, "Semicolon", ";", "Semicolon")                  \
  ROW(Quote, "Quote", "'", "Quote")                              \
  ROW(IntlBackslash, "IntlBackslash", "", "IntlBackslash")       \
  ROW(Num0, "0", "0", "Digit0")                                  \
  ROW(Num1, "1", "1", "Digit1")                                  \
  ROW(Num2, "2", "2", "Digit2")                                  \
  ROW(Num3, "3", "3", "Digit3")                                  \
  ROW(Num4, "4", "4", "Digit4")                                  \
  ROW(Num5, "5", "5", "Digit5")                                  \
  ROW(Num6, "6", "6", "Digit6")                                  \
  ROW(Num7, "7", "7", "Digit7")                                  \
  ROW(Num8, "8", "8", "Digit8")                                  \
  ROW(Num9, "9", "9", "Digit9")                                  \
  ROW(A, "A", "a", "KeyA") ROW(B, "B", "b", "KeyB")                \
  ROW(C, "C", "c", "KeyC") ROW(D, "D", "d", "KeyD")                \
  ROW(E, "E", "e", "KeyE") ROW(F, "F", "f", "KeyF")                \
  ROW(G, "G", "g", "KeyG") ROW(H, "H", "h", "KeyH")                \
  ROW(I, "I", "i", "KeyI") ROW(J, "J", "j", "KeyJ")                \
  ROW(K, "K", "k", "KeyK") ROW(L, "L", "l", "KeyL")                \
  ROW(M, "M", "m", "KeyM") ROW(N, "N", "n", "KeyN")                \
  ROW(O, "O", "o", "KeyO") ROW(P, "P", "p", "KeyP")                \
  ROW(Q, "Q", "q", "KeyQ") ROW(R, "R", "r", "KeyR")                \
  ROW(S, "S", "s", "KeyS") ROW(T, "T", "t", "KeyT")                \
  ROW(U, "U", "u", "KeyU") ROW(V, "V", "v", "KeyV")                \
  ROW(W, "W", "w", "KeyW") ROW(X, "X", "x", "KeyX")               \
  ROW(Y, "Y", "y", "KeyY") ROW(Z, "Z", "z", "KeyZ")                \
  ROW(F1, "F1", "", "F1") ROW(F2, "F2", "", "F2")                  \
  ROW(F3, "F3", "", "F3") ROW(F4, "F4", "", "F4")                  \
  ROW(F5, "F5", "", "F5") ROW(F6, "F6", "", "F6")                  \
  ROW(F7, "F7", "", "F7") ROW(F8, "F8", "", "F8")                  \
  ROW(F9, "F9", "", "F9") ROW(F10, "F10", "", "F10")               \
  ROW(F11, "F11", "", "F11") ROW(F12, "F12", "", "F12")            \
  ROW(F13, "F13", "", "F13") ROW(F14, "F14", "", "F14")            \
  ROW(F15, "F15", "", "F15") ROW(F16, "F16", "", "F16")            \
  ROW(F17, "F17", "", "F17") ROW(F18, "F18", "", "F18")            \
  ROW(F19, "F19", "", "F19") ROW(F20, "F20", "", "F20")            \
  ROW(F21, "F21", "", "F21") ROW(F22, "F22", "", "F22")            \
  ROW(F23, "F23", "", "F23") ROW(F24, "F24", "", "F24")            \
  ROW(F25, "F25", "", "F25") ROW(F26, "F26", "", "F26")            \
  ROW(F27, "F27", "", "F27") ROW(F28, "F28", "", "F28")            \
  ROW(F29, "F29", "", "F29") ROW(F30, "F30", "", "F30")            \
  ROW(F31, "F31", "", "F31") ROW(F32, "F32", "", "F32")            \
  ROW(F33, "F33", "", "F33") ROW(F34, "F34", "", "F34")            \
  ROW(F35, "F35", "", "F35")                                     \
  ROW(Numpad0, "Numpad0", "", "Numpad0")                         \
  ROW(Numpad1, "Numpad1", "", "Numpad1")                         \
  ROW(Numpad2, "Numpad2", "", "Numpad2")                         \
  ROW(Numpad3, "Numpad3", "", "Numpad3")                         \
  ROW(Numpad4, "Numpad4", "", "Numpad4")                         \
  ROW(Numpad5, "Numpad5", "", "Numpad5")                         \
  ROW(Numpad6, "Numpad6", "", "Numpad6")                         \
  ROW(Numpad7, "Numpad7", "", "Numpad7")                         \
  ROW(Numpad8, "Numpad8", "", "Numpad8")                         \
  ROW(Numpad9, "Numpad9", "", "Numpad9")                         \
  ROW(NumpadAdd, "NumpadAdd", "", "NumpadAdd")                   \
  ROW(NumpadSubtract, "NumpadSubtract", "", "NumpadSubtract")    \
  ROW(NumpadMultiply, "NumpadMultiply", "", "NumpadMultiply")    \
  ROW(NumpadDivide, "NumpadDivide", "", "NumpadDivide")          \
  ROW(NumpadDecimal, "NumpadDecimal", "", "NumpadDecimal")       \
  ROW(NumpadEnter, "NumpadEnter", "", "NumpadEnter")             \
  ROW(NumpadEqual, "NumpadEqual", "", "NumpadEqual")             \
  ROW(ShiftLeft, "ShiftLeft", "", "ShiftLeft")                   \
  ROW(ShiftRight, "ShiftRight", "", "ShiftRight")                \
  ROW(ControlLeft, "ControlLeft", "", "ControlLeft")             \
  ROW(ControlRight, "ControlRight", "", "ControlRight")          \
  ROW(AltLeft, "AltLeft", "", "AltLeft")                         \
  ROW(AltRight, "AltRight", "", "AltRight")                      \
  ROW(MetaLeft, "MetaLeft", "", "MetaLeft")                      \
  ROW(MetaRight, "MetaRight", "", "MetaRight")                   \
  ROW(CapsLock, "CapsLock", "", "CapsLock")                      \
  ROW(NumLock, "NumLock", "", "NumLock")                         \
  ROW(ScrollLock, "ScrollLock", "", "ScrollLock")                \
  ROW(PrintScreen, "PrintScreen", "", "PrintScreen")             \
  ROW(Pause, "Pause", "", "Pause")                               \
  ROW(ContextMenu, "ContextMenu", "", "ContextMenu")             \
  ROW(BrowserBack, "BrowserBack", "", "BrowserBack")             \
  ROW(BrowserForward, "BrowserForward", "", "BrowserForward")    \
  ROW(MediaPlayPause, "MediaPlayPause", "", "MediaPlayPause")     \
  ROW(AudioVolumeMute, "AudioVolumeMute", "", "AudioVolumeMute") \
  ROW(AudioVolumeDown, "AudioVolumeDown", "", "AudioVolumeDown") \
  ROW(AudioVolumeUp, "AudioVolumeUp", "", "AudioVolumeUp")

// Values are positions in the list: ArrowDown is 0, Num0 is 37, A is 47, F1 is 73 and the last,
// AudioVolumeUp, is 144, which makes kKeyCount 145. Inserting or moving a row renumbers the keys
// after it, so a number saved outside the program would then stand for another key; appending at
// the end keeps the existing numbers. The 8-bit type leaves room for 256 keys, and one more would
// not compile. No enumerator stands for "no key", which is why key_from_name returns an optional.
enum class Key : std::uint8_t {
// Keeps only the enumerator from a row and drops its three strings. The digit keys show why
// enumerator and name are separate columns: an identifier cannot start with a digit, so the key is
// Num0 while its name is "0". The trailing comma after the last enumerator is allowed. A new
// column in the list has to be added to the parameters of this macro, of the counting macro below
// and of the row macro in keys.cpp, or the expansion fails.
#define VRELL_TK_KEY_ENUM(e, name, ch, code) e,
  // Becomes "ArrowDown, ArrowLeft, ArrowRight, ..." with no explicit values, so the numbering
  // starts at 0 and has no gaps. The indexing by key depends on that: giving an enumerator a value
  // of its own would shift it and its followers away from their rows. A new key needs just one ROW
  // entry, with a backslash at the end of every list line but the last; further spellings go into
  // kAliases in keys.cpp.
  VRELL_TK_KEYS(VRELL_TK_KEY_ENUM)
#undef VRELL_TK_KEY_ENUM
};

// Number of keys; codes run from 0 to kKeyCount - 1 in table order.
inline constexpr std::size_t kKeyCount = 0
#define VRELL_TK_KEY_COUNT(e, name, ch, code) +1
    VRELL_TK_KEYS(VRELL_TK_KEY_COUNT)
#undef VRELL_TK_KEY_COUNT
    ;

// The key's name ("ArrowUp", "A", "0", "F12", "Minus").
std::string_view key_name(Key key);
// The physical key-code name ("KeyA", "Digit0", "ArrowUp"); empty for keys
// that are no physical key of their own (Colon, Plus, ...).
std::string_view key_code_name(Key key);
// The key a name, character, code name or alias stands for; none when
// unknown. The text is not trimmed.
std::optional<Key> key_from_name(std::string_view text);

}  // namespace vrell::tk
