#include "CamHost.h"

namespace e2ecam {

std::vector<std::string> AviFiles(const std::string &folder)
{
    return testsupport::FilesBelow(folder, ".avi");
}

double ProbeDuration(const std::string &path)
{
    std::string out;
    if (testsupport::RunCommand({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path},
                                &out) != 0)
        return -1;
    return atof(out.c_str());
}

double VideoSpan(const std::string &path)
{
    // Packet times, so that a file without a finished header is measured too.
    std::string out;
    if (testsupport::RunCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                 "packet=dts_time", "-of", "csv=p=0", path},
                                &out) != 0)
        return -1;
    double first = -1, last = -1;
    size_t at = 0;
    while (at < out.size()) {
        size_t nl = out.find('\n', at);
        std::string line = out.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        if (!line.empty() && line != "N/A") {
            double t = atof(line.c_str());
            if (first < 0)
                first = t;
            last = t;
        }
        if (nl == std::string::npos)
            break;
        at = nl + 1;
    }
    return first < 0 ? -1 : last - first;
}

long CountFrames(const std::string &path)
{
    std::string out;
    if (testsupport::RunCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
                                 "stream=nb_read_packets", "-of", "csv=p=0", path},
                                &out) != 0)
        return -1;
    return atol(out.c_str());
}

}  // namespace e2ecam
