#include "platform/GstPlaybin.h"

#include "core/Log.h"
#include "core/StreamUrl.h"

#include <gst/gst.h>

#include <cstring>
#include <filesystem>

namespace {

GstElement* MakeSink(const std::string& description)
{
    if (description.empty())
        return nullptr;
    // A plain element, so that the pipeline's deep-element-added sets its buffer.
    if (description == "pulsesink")
        return gst_element_factory_make("pulsesink", nullptr);
    if (description == "fakesink") {
        GstElement* sink = gst_element_factory_make("fakesink", nullptr);
        if (sink)
            g_object_set(sink, "sync", TRUE, nullptr);
        return sink;
    }
    GError* error = nullptr;
    GstElement* sink = gst_parse_bin_from_description(description.c_str(), TRUE, &error);
    if (error) {
        qCWarning(lcMedia) << "sink" << description.c_str() << ":" << error->message;
        g_error_free(error);
    }
    return sink;
}

}  // namespace

std::string UriOfPath(const std::string& path)
{
    // A stream's URL is already the URI playbin takes.
    if (IsStreamUrl(path))
        return path;
    std::error_code ignored;
    const std::string absolute = std::filesystem::absolute(path, ignored).string();
    gchar* uri = g_filename_to_uri(absolute.c_str(), nullptr, nullptr);
    std::string result = uri ? uri : "";
    g_free(uri);
    return result;
}

GstElement* MakePlaybin(const std::string& path, const std::string& audioSink,
                        const std::string& videoSink, bool soundOnly)
{
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    if (!playbin)
        return nullptr;
    g_object_set(playbin, "uri", UriOfPath(path).c_str(), nullptr);
    if (GstElement* sink = MakeSink(audioSink))
        g_object_set(playbin, "audio-sink", sink, nullptr);
    if (soundOnly) {
        // playbin's flags (GstPlayFlags, private to the plugin): video, text, visualisation,
        // deinterlace and colour balance.
        constexpr guint kPictureFlags = 0x1 | 0x4 | 0x8 | 0x200 | 0x400;
        guint flags = 0;
        g_object_get(playbin, "flags", &flags, nullptr);
        g_object_set(playbin, "flags", flags & ~kPictureFlags, nullptr);
        // Without a video sink of its own playbin still tries the desktop's video sinks on a
        // picture stream it meets, each opening the display (DirectFB's crashes without one).
        if (GstElement* sink = gst_element_factory_make("fakesink", nullptr))
            g_object_set(playbin, "video-sink", sink, nullptr);
    } else if (GstElement* sink = MakeSink(videoSink)) {
        g_object_set(playbin, "video-sink", sink, nullptr);
    }
    return playbin;
}

std::string ErrorText(GstMessage* message)
{
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    std::string text = error && error->message ? error->message : "playback error";
    if (error)
        g_error_free(error);
    return text;
}
