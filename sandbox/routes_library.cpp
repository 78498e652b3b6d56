// The library directory with each branch's opening status, and the public assets.
#include "routes.h"

#include <ctime>
#include <fstream>
#include <sstream>

namespace opac::sandbox {

namespace {

using namespace routes;

int minuteOfDay(const std::string& clock) {
    if (clock.size() != 5 || clock[2] != ':')
        return -1;
    try {
        return std::stoi(clock.substr(0, 2)) * 60 + std::stoi(clock.substr(3, 2));
    } catch (const std::exception&) {
        return -1;
    }
}

// The status as the branch's own clock sees it now. The sample branches keep one UTC offset all year.
Json currentStatus(const Json& library) {
    const int offset = library.value("utcOffsetMinutes", 0);
    const std::time_t local = std::time(nullptr) + static_cast<std::time_t>(offset) * 60;
    std::tm clock{};
    gmtime_r(&local, &clock);
    static const char* const days[] = {"sunday",   "monday", "tuesday", "wednesday",
                                       "thursday", "friday", "saturday"};
    const Json day = library.value("weeklyHours", Json::object()).value(days[clock.tm_wday], Json::object());
    const int now = clock.tm_hour * 60 + clock.tm_min;
    const int opens = minuteOfDay(text(day.value("opens", Json())));
    const int closes = minuteOfDay(text(day.value("closes", Json())));
    const bool open =
        day.value("closed", Json()) != true && opens >= 0 && closes > opens && now >= opens && now < closes;

    char stamp[40];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &clock);
    char zone[16];
    std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+', std::abs(offset) / 60,
                  std::abs(offset) % 60);
    return Json{{"label", open ? "open" : "closed"},
                {"isOpen", open},
                {"checkedAt", std::string(stamp) + zone},
                {"reason", open ? Json() : Json("Outside opening hours")}};
}

Response libraries(const RecordedRequest&, Sandbox& sandbox) {
    Json items = Json::array();
    for (Json library : sandbox.data("libraries").value("items", Json::array())) {
        library["currentStatus"] = currentStatus(library);
        library.erase("utcOffsetMinutes");
        items.push_back(std::move(library));
    }
    return Response::json(200, withBaseUrl(Json{{"items", std::move(items)}}, sandbox));
}

// Files of the data folder's "storage" folder. Only plain names below it are served: no "..", no
// hidden files, nothing outside.
Response asset(const RecordedRequest& request, Sandbox& sandbox) {
    const std::string relative = request.pathParams.at("1");
    std::stringstream parts(relative);
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (part.empty() || part[0] == '.' || part.find('\\') != std::string::npos)
            return message(404, "Not found.");
    }
    const std::filesystem::path folder = sandbox.dataDirectory() / "storage";
    const std::filesystem::path file = folder / relative;
    std::error_code error;
    const auto canonicalFolder = std::filesystem::weakly_canonical(folder, error);
    const auto canonicalFile = std::filesystem::weakly_canonical(file, error);
    const auto [end, _] =
        std::mismatch(canonicalFolder.begin(), canonicalFolder.end(), canonicalFile.begin());
    if (error || end != canonicalFolder.end() || !std::filesystem::is_regular_file(canonicalFile, error))
        return message(404, "Not found.");
    std::ifstream in(canonicalFile, std::ios::binary);
    Response response;
    response.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const std::string extension = lower(canonicalFile.extension().string());
    response.contentType = extension == ".png"                           ? "image/png"
                           : extension == ".jpg" || extension == ".jpeg" ? "image/jpeg"
                                                                         : "application/octet-stream";
    return response;
}

} // namespace

void registerLibraryRoutes(Sandbox& sandbox) {
    sandbox.route("GET", std::string(opacPrefix) + "/library", libraries);
    sandbox.route("GET", "/storage/(.+)", asset);
}

} // namespace opac::sandbox
