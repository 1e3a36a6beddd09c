#pragma once
#include <string>

struct _GstElement;
struct _GstMessage;

// A playbin on a file, with the sinks named as GstSinks names them: "" for playbin's own,
// "fakesink" for a clocked fakesink, else a gst-launch description of a bin. nullptr when
// playbin is not installed. A floating reference: the caller sinks it. With soundOnly,
// playbin plugs no pictures or subtitles, nor the sinks and converters they need.
_GstElement* MakePlaybin(const std::string& path, const std::string& audioSink,
                         const std::string& videoSink, bool soundOnly = false);
// The URI playbin takes for a path.
std::string UriOfPath(const std::string& path);
// The text of an error message, for the user's log.
std::string ErrorText(_GstMessage* message);
