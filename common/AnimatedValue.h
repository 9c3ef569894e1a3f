#pragma once
// A float that is constant, ramps linearly, takes a random value or steps
// through a sequence of keys over time.

#include "common/Array.h"

#include <memory>

class Stream;

class AnimatedValue
{
  public:
    enum Mode
    {
        Constant = 0,
        Linear = 1,
        Random = 2,
        Sequence = 3,
    };

    // A constant 0 whose mode is then set to `mode` without a reset.
    explicit AnimatedValue(int mode = Constant);
    virtual ~AnimatedValue();
    // Copies the settings, the state and the key list's elements; a value that
    // played its own keys plays its own copy of them.
    AnimatedValue(const AnimatedValue& other);
    AnimatedValue& operator=(const AnimatedValue& other);
    // Moves take the key list; the own-keys flag keeps pointing right.
    AnimatedValue(AnimatedValue&& other) noexcept = default;
    AnimatedValue& operator=(AnimatedValue&& other) noexcept = default;

    void SetConstant(float v);
    // A ramp without end: it never finishes.
    void SetLinear(float start, float speed);
    void SetLinearTo(float start, float end, float speed);
    void SetRandom(float minimum, float maximum);
    // Plays the value's own key list (GetKeys).
    void SetSequence(float secondsPerKey, bool loop);
    // Plays `keys`, kept by reference: the list must outlive this value.
    void SetSequenceKeys(float secondsPerKey, const Array<float>& keys, bool loop);
    // Takes the other's settings; a sequence then shares the list the other
    // plays (which must outlive this value).
    void CopySettings(const AnimatedValue& other);

    void Reset();
    // Moves the value on by `seconds`; true when it changed.
    bool Update(float seconds);
    // As Update, but a finished value stays as it is (false).
    bool Advance(float seconds);

    float GetValue() const { return value; }
    float GetSpeed() const { return p3; }
    bool IsFinished() const { return finished; }
    bool IsSteady() const { return mode == Constant || finished; }
    int GetMode() const { return mode; }
    float GetPrevious() const { return previous; }

    // The value's own key list (made on first use).
    Array<float>& GetKeys();
    const Array<float>& GetKeys() const;
    // The list a sequence plays (its own or a shared one); null otherwise.
    const Array<float>* GetKeySource() const { return ownKeys ? keys.get() : sharedKeys; }

  private:
    void CopyParameters(const AnimatedValue& other); // mode and p1 to p4
    void CopyFrom(const AnimatedValue& other);
    void ClearKeySource()
    {
        ownKeys = false;
        sharedKeys = nullptr;
    }

    // Only definitions have keys of their own; the many values that play
    // shared lists or none keep just a pointer, so that items holding dozens
    // of tracks stay small.
    std::unique_ptr<Array<float>> keys;
    // Which list a sequence plays: its own (a flag, so that the value may be
    // moved or copied freely) or another value's (a pointer).
    const Array<float>* sharedKeys = nullptr;
    int mode = Constant;
    float p1 = 0.0f; // value / start / minimum / position in keys
    float p2 = 0.0f; // end / maximum / loop flag
    float p3 = 0.0f; // speed / range / seconds per key
    float p4 = 0.0f; // keys per second
    float value = 0.0f;
    float previous = 0.0f;
    bool ownKeys = false;
    bool finished = false;
};

// Reads an animated value from definition text: `key` (when given) and "=",
// then a number, "Linear(start, speed)", "Linear(start, end, speed)",
// "Random(min, max)" or "Sequence(seconds, { keys }[, loop])". A missing key
// gives the constant `defaultValue` and success. With `degrees`, every number
// but the seconds per key is converted from degrees to radians.
bool ParseAnimatedValue(Stream& stream, AnimatedValue& value, const char* key, float defaultValue,
                        bool degrees);
