#include "platform/GstInit.h"

#include <gst/gst.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

void InitGstreamer()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // autovideosink would try the console's KMS driver first, which costs about a
        // second under X servers without one and can take the screen from a text console.
        const char* ranks = std::getenv("GST_PLUGIN_FEATURE_RANK");
        if (!ranks || !*ranks)
            ::setenv("GST_PLUGIN_FEATURE_RANK", "kmssink:NONE", 1);
        else if (!std::strstr(ranks, "kmssink"))
            ::setenv("GST_PLUGIN_FEATURE_RANK", (std::string(ranks) + ",kmssink:NONE").c_str(), 1);
        gst_init(nullptr, nullptr);
        // An MP3 would otherwise decode through libav as often as through mpg123 (the two
        // share a rank), and libav brings the whole FFmpeg stack, video codecs and all, for a
        // song; mpg123 goes first, libav stays for what nothing else decodes.
        if (GstPluginFeature* mpg123 = gst_registry_lookup_feature(gst_registry_get(), "mpg123audiodec")) {
            gst_plugin_feature_set_rank(mpg123, GST_RANK_PRIMARY);
            gst_object_unref(mpg123);
        }
    });
}
