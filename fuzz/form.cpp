// The form reader over arbitrary text; a form that reads is shown at a
// client size taken from the input, offered a script of mouse messages from
// the input, and its progress bars and thumbs are moved, all without a
// device.

#include "forms/Form.h"
#include "common/Errors.h"
#include "forms/Button.h"
#include "forms/ProgressBar.h"
#include "platform/window/Messages.h"
#include "tests/common/MemoryStream.h"
#include "tests/forms/BasicFormHost.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{

// A command is posted only with the form of the button that posts it.
class FuzzHost : public form_support::BasicFormHost
{
  public:
    using BasicFormHost::BasicFormHost;
    void PostFormCommand(Form* form, const String&) override
    {
        if (form == nullptr)
            std::abort();
    }
};

const uint32_t kMessages[] = {platform::kMsgMouseMove, platform::kMsgLButtonDown, platform::kMsgLButtonUp,
                              platform::kMsgMouseLeave};

// Every control of the tree, the form first.
template <typename Visit> void Walk(Control& control, Visit visit)
{
    visit(control);
    for (int i = 0; i < control.GetChildCount(); ++i)
        Walk(*control.GetChild(i), visit);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Progress bars note their unmatched layout entries: not into a file that
    // would grow with every run.
    static const bool quiet = (SetErrorLogPath(String("/dev/null")), true);
    (void)quiet;
    if (size < 4)
        return 0;
    // Byte 0 picks the client size, bytes 1 to 3 drive the messages.
    const int width = 400 + 100 * (data[0] & 7);
    const int height = 300 + 100 * (data[0] >> 5);
    const std::string text(reinterpret_cast<const char*>(data + 4), size - 4);
    MemoryStream stream(text, true, (data[0] & 8) == 0);
    Form form;
    if (!form.Read(stream))
        return 0;
    FuzzHost host(width, height);
    for (int show = 0; show < 2; ++show)
    {
        form.Attach(&host);
        for (size_t i = 0; i < 48; ++i)
        {
            const uint8_t a = data[1 + i % 3] ^ uint8_t(i * 37);
            const uint8_t b = data[1 + (i + 1) % 3] ^ uint8_t(i * 11);
            form.OnMessage(kMessages[a & 3], (a >> 2) & 1, 0, int(b) * width / 255,
                           int(a ^ b) * height / 255);
        }
        Walk(form,
             [&data](Control& control)
             {
                 if (control.IsProgressBar())
                     static_cast<ProgressBar&>(control).SetProgress(float(data[1]) - 50.0f);
                 if (control.IsButton())
                 {
                     Button& button = static_cast<Button&>(control);
                     button.SetSliderValue(float(data[2]) / 255.0f);
                     if (std::isnan(button.GetSliderValue()))
                         std::abort();
                 }
             });
        if (form.GetChildCount() > 0)
            form.CloneControl(String("FuzzCopy"), form.GetChild(0)->GetName());
        form.Reset();
    }
    return 0;
}
