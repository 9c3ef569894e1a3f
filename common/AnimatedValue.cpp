/*
 * Plays a float over time from a mode and four parameters whose meaning depends on that mode. The
 * setters fill the parameters, choose the key list and end in Reset, which puts the value at its
 * start; Update then moves it on, and Advance does so only while it is unfinished. A sequence
 * reads its keys through GetKeySource, from its own list or from one that another object owns.
 * ParseAnimatedValue turns definition text into calls of the same setters.
 */
#include "common/AnimatedValue.h"

#include "common/Random.h"
#include "common/Stream.h"
#include "common/ValueTypes.h"

#include <cfloat>
#include <cmath>

// SetConstant also sets the mode, so the wanted mode must be assigned after it. The value stays
// finished at 0, whatever the mode, until a setter or Reset runs.
AnimatedValue::AnimatedValue(int initialMode)
{
    SetConstant(0.0f);
    mode = initialMode;
}

AnimatedValue::~AnimatedValue() = default;

AnimatedValue::AnimatedValue(const AnimatedValue& other)
{
    CopyFrom(other);
}

AnimatedValue& AnimatedValue::operator=(const AnimatedValue& other)
{
    // Copying onto itself would clear the key list before its elements are read.
    if (this != &other)
        CopyFrom(other);
    return *this;
}

void AnimatedValue::CopyParameters(const AnimatedValue& other)
{
    mode = other.mode;
    p1 = other.p1;
    p2 = other.p2;
    p3 = other.p3;
    p4 = other.p4;
}

Array<float>& AnimatedValue::GetKeys()
{
    if (!keys)
        keys = std::make_unique<Array<float>>(320, 16);
    return *keys;
}

// A const value cannot create its list, so all values without one return the same empty list.
const Array<float>& AnimatedValue::GetKeys() const
{
    static const Array<float> kNoKeys(320, 16);
    return keys ? *keys : kNoKeys;
}

// Copies the running state as well and does not call Reset, so the copy goes on from where the
// other stands. A list this value already has is emptied, not deleted, when the other has none.
void AnimatedValue::CopyFrom(const AnimatedValue& other)
{
    if (other.keys)
    {
        Array<float>& own = GetKeys();
        own.Clear(false);
        for (float key : *other.keys)
            own.Add(key);
    }
    else if (keys)
        keys->Clear(false);
    CopyParameters(other);
    ownKeys = other.ownKeys;
    sharedKeys = other.sharedKeys;
    finished = other.finished;
    value = other.value;
    previous = other.previous;
}

void AnimatedValue::SetConstant(float v)
{
    mode = Constant;
    p1 = v;
    p2 = p3 = p4 = 0.0f;
    ClearKeySource();
    Reset();
}

void AnimatedValue::SetLinear(float start, float speed)
{
    // An end equal to the start is the mark for a ramp without end, which Update tests as p1 !=
    // p2.
    SetLinearTo(start, start, speed);
}

void AnimatedValue::SetLinearTo(float start, float end, float speed)
{
    mode = Linear;
    p1 = start;
    p2 = end;
    p3 = speed;
    p4 = 0.0f;
    ClearKeySource();
    Reset();
}

void AnimatedValue::SetRandom(float minimum, float maximum)
{
    mode = Random;
    p1 = minimum;
    p2 = maximum;
    // Reset scales its random number by this range and adds the minimum.
    p3 = maximum - minimum;
    p4 = 0.0f;
    ClearKeySource();
    Reset();
}

void AnimatedValue::SetSequence(float secondsPerKey, bool loop)
{
    SetSequenceKeys(secondsPerKey, GetKeys(), loop);
}

// The rate is kept as keys per second: 0.1 seconds per key gives 10. Zero seconds give a rate of
// 0, which holds the sequence at its first key.
void AnimatedValue::SetSequenceKeys(float secondsPerKey, const Array<float>& list, bool loop)
{
    mode = Sequence;
    p1 = 0.0f;
    p2 = loop ? 1.0f : 0.0f;
    p3 = secondsPerKey;
    p4 = secondsPerKey != 0.0f ? 1.0f / secondsPerKey : 0.0f;
    // Seconds so small that the rate overflows play at the fastest finite rate.
    if (std::isinf(p4))
        p4 = std::copysign(FLT_MAX, p4);
    // The address tells an own list from a foreign one. Own lists are marked by the flag alone, as
    // a stored pointer would go wrong when the value is copied or moved.
    ownKeys = &list == keys.get();
    sharedKeys = ownKeys ? nullptr : &list;
    Reset();
}

void AnimatedValue::CopySettings(const AnimatedValue& other)
{
    // Without this case, clearing ownKeys below would make GetKeySource return the null
    // sharedKeys, and a value playing its own keys would lose them.
    if (&other == this)
    {
        Reset();
        return;
    }
    CopyParameters(other);
    // The other's list is shared, whichever it plays.
    ownKeys = false;
    sharedKeys = other.GetKeySource();
    // Starts afresh: a sequence drops the position copied in p1, and a random value draws its own
    // number.
    Reset();
}

void AnimatedValue::Reset()
{
    switch (mode)
    {
    case Random:
        // A random value is drawn once per Reset and then holds, so Advance leaves it alone.
        finished = true;
        value = RandomFloat() * p3 + p1;
        break;
    case Sequence:
    {
        const Array<float>* source = GetKeySource();
        if (source && source->GetCount() > 0)
        {
            finished = false;
            value = (*source)[0];
        }
        else
        {
            finished = true;
            value = 0.0f;
        }
        p1 = 0.0f;
        break;
    }
    default:
        finished = mode == Constant;
        value = p1;
        break;
    }
    // A restart does not count as a change between previous and value.
    previous = value;
}

bool AnimatedValue::Update(float seconds)
{
    previous = value;
    if (mode == Linear)
    {
        value = seconds * p3 + value;
        // The sign of the speed decides from which side the end is reached. With start 255, end 0
        // and speed -170, steps of 0.5 s give 170, 85 and 0, where it finishes. A speed leading
        // away from the end runs on without finishing.
        if (p1 != p2 && ((p3 > 0.0f && value >= p2) || (p3 < 0.0f && value <= p2)))
        {
            finished = true;
            value = p2;
        }
    }
    else if (mode == Sequence)
    {
        const Array<float>* source = GetKeySource();
        const int n = source ? source->GetCount() : 0;
        if (n > 0)
        {
            const Array<float>& list = *source;
            const bool loop = p2 != 0.0f;
            // In double: a fast rate times a long step must not overflow.
            double position = double(seconds) * double(p4) + double(p1);
            // A negative step that keeps the position at 0 or above simply plays backwards.
            if (!(position >= 0.0)) // a negative step or a broken number: back to the start
                position = 0.0;
            // The end lies at n, not n - 1, so the last key is held for its full time: three keys
            // of 0.5 s reach the last at 1.0 s and finish at 1.5 s.
            if (position >= double(n))
            {
                if (!loop)
                {
                    finished = true;
                    value = list[n - 1];
                    return value != previous;
                }
                // The same as taking n off until below n, without a long loop.
                position = std::isfinite(position) ? std::fmod(position, double(n)) : 0.0;
            }
            p1 = float(position);
            if (loop && p1 >= float(n)) // rounded up to the end of the loop
                p1 = 0.0f;
            int i = int(p1);
            if (i >= n) // rounding at the top of the range
                i = n - 1;
            value = list[i];
            int next = i + 1;
            // The last key of a loop blends towards the first. With keys 1, 2, 3, 2, position 3.5
            // gives 2 + 0.5 * (1 - 2) = 1.5. Without a loop the last key has no successor and
            // stays flat.
            if (next == n)
                next = loop ? 0 : -1;
            if (next >= 0)
                value = list[i] + (p1 - float(i)) * (list[next] - list[i]);
        }
    }
    return value != previous;
}

bool AnimatedValue::Advance(float seconds)
{
    // Previous is left alone too, so it may still differ from the value after the final step.
    if (finished)
        return false;
    return Update(seconds);
}

static bool ReadNumber(Stream& stream, float& out, bool degrees)
{
    if (!stream.ReadFloatValue(out))
        return false;
    if (degrees)
        out *= kDegreesToRadians;
    return true;
}

bool ParseAnimatedValue(Stream& stream, AnimatedValue& value, const char* key, float defaultValue,
                        bool degrees)
{
    // A null or empty key skips this test, and the text must then start at the "=".
    if (key && *key && !stream.MatchKeyword(key, true))
    {
        value.SetConstant(defaultValue);
        return true;
    }
    if (!stream.MatchKeyword("=", true))
        return false;

    float a = 0.0f, b = 0.0f, c = 0.0f;
    if (ReadNumber(stream, a, degrees))
    {
        value.SetConstant(a);
        return true;
    }
    if (stream.MatchKeyword("Linear", true))
    {
        if (!stream.MatchKeyword("(", true) || !ReadNumber(stream, a, degrees) ||
            !stream.MatchKeyword(",", true) || !ReadNumber(stream, b, degrees))
            return false;
        // The number of arguments changes what the second one means: Linear(0, 90) has speed 90,
        // while Linear(255, 0, -170) has end 0 and speed -170.
        if (stream.MatchKeyword(")", true))
        {
            value.SetLinear(a, b);
            return true;
        }
        if (!stream.MatchKeyword(",", true) || !ReadNumber(stream, c, degrees) ||
            !stream.MatchKeyword(")", true))
            return false;
        value.SetLinearTo(a, b, c);
        return true;
    }
    if (stream.MatchKeyword("Random", true))
    {
        if (!stream.MatchKeyword("(", true) || !ReadNumber(stream, a, degrees) ||
            !stream.MatchKeyword(",", true) || !ReadNumber(stream, b, degrees) ||
            !stream.MatchKeyword(")", true))
            return false;
        value.SetRandom(a, b);
        return true;
    }
    if (stream.MatchKeyword("Sequence", true))
    {
        // The keys are read straight into the value's own list, which is the one SetSequence
        // plays.
        Array<float>& keys = value.GetKeys();
        bool loop = false;
        bool ok = stream.MatchKeyword("(", true) && ReadNumber(stream, a, false) &&
                  stream.MatchKeyword(",", true) && stream.ReadFloatListValue(keys);
        if (ok && stream.MatchKeyword(",", true))
            ok = stream.ReadBoolValue(loop);
        ok = ok && stream.MatchKeyword(")", true);
        if (!ok)
        {
            // Keys read before the error must not remain in the list.
            keys.Clear(false);
            return false;
        }
        // Must come before SetSequence, whose Reset takes the first key as the current value.
        if (degrees)
            for (float& k : keys)
                k *= kDegreesToRadians;
        value.SetSequence(a, loop);
        return true;
    }
    // No known form follows the "=": the value keeps its former settings.
    return false;
}
