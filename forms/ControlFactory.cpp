/*
 * Matches the stream against a fixed table of type keywords and makes an empty control with the
 * maker paired with the keyword that fits.
 */
#include "forms/ControlFactory.h"

#include "common/Stream.h"
#include "forms/Button.h"
#include "forms/Group.h"
#include "forms/ProgressBar.h"
#include "forms/Slider.h"
#include "forms/Static.h"

namespace
{

struct ControlKind
{
    const char* keyword;
    Control* (*create)();
};

template <typename Kind> Control* Make()
{
    return new Kind();
}

const ControlKind kKinds[] = {
    {"Static", &Make<Static>},
    {"Button", &Make<Button>},
    {"Group", &Make<Group>},
    {"Slider", &Make<Slider>},
    {"ProgressBar", &Make<ProgressBar>},
};

} // namespace

Control* ReadControlKind(Stream& stream)
{
    for (const ControlKind& kind : kKinds)
    {
        // The first match ends the walk; the control comes from plain new, so the caller must
        // delete it.
        if (stream.MatchKeyword(kind.keyword))
            return kind.create();
    }
    return nullptr;
}
