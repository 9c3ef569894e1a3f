#pragma once
// The key = value texts of one definition block, with a parent set that
// supplies the values this set lacks (one level only: never the parent's parent).

#include "common/HashMap.h"
#include "common/String.h"

class Stream;

class PropertySet
{
  public:
    PropertySet();
    virtual ~PropertySet();
    PropertySet(const PropertySet&) = delete;
    PropertySet& operator=(const PropertySet&) = delete;

    // Reads "{ key = value ... }" (the caller reads the set's name before it).
    // Without "{" the set stays empty and the result is true. A broken pair
    // fails and keeps the pairs read before it. The first value of a key wins.
    bool Read(Stream& stream, const PropertySet* parent);

    // This set's value, else the parent's, else the empty text.
    const String& Get(const char* key) const;
    const String& Get(const String& key) const;
    int GetInt(const char* key) const;     // 0 when missing
    float GetFloat(const char* key) const; // 0 when missing
    float GetAngle(const char* key) const; // degrees in the text, radians out
    // "(x,y)" and "(x,y,z)"; zeros unless every number is read.
    void GetVec2(const char* key, float& x, float& y) const;
    void GetVec3(const char* key, float& x, float& y, float& z) const;

    void Clear(); // the values and the parent
    int GetCount() const { return values.GetCount(); }

    String& GetName() { return name; }
    const String& GetName() const { return name; }
    void SetName(const String& newName) { name = newName; }

  private:
    String name;
    String description; // kept empty
    HashMap<String, String*> values{17};
    const HashMap<String, String*>* parent = nullptr;
};
