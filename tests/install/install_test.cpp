// The tracker as a desktop program: this build tree installed with `cmake --install` into a
// scratch prefix (the installed form, checked by desktop-file-validate and appstreamcli), and
// the Debian package that `cpack -G DEB` makes of it: its fields and dependencies as `dpkg -I`
// shows them, what lintian finds in it, and the program unpacked from it with dpkg -x into a
// scratch root, started there with the XDG directories in scratch space, its window and icon
// looked at on the X server, and its config.yaml found in the scratch XDG_CONFIG_HOME after a
// change in File > Settings. The package's version, the unpacked program's --version and the
// About box's heading are one release number.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/image.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/about_box.h"
#include "tests/support/files.h"
#include "tests/support/gui/gui_test.h"
#include "tests/support/process.h"
#include "ui/marker_style.h"

namespace fs = std::filesystem;
using gui::milliseconds;
using std::chrono::seconds;

namespace {

// Every file under `root`, as paths relative to it.
std::set<std::string> FilesUnder(const fs::path& root) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_directory()) files.insert(fs::relative(entry.path(), root).string());
  }
  return files;
}

// The width and height in a PNG file's header; 0 by 0 when it is no PNG.
std::pair<int, int> PngSize(const fs::path& file) {
  const std::string bytes = ReadWholeFile(file);
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
  auto read = [&bytes](size_t at) {
    int value = 0;
    for (size_t i = 0; i < 4; ++i) value = value * 256 + static_cast<unsigned char>(bytes[at + i]);
    return value;
  };
  return {read(16), read(20)};
}

// The value of a key in a desktop entry.
std::string DesktopEntryValue(const fs::path& file, const std::string& key) {
  std::istringstream lines(ReadWholeFile(file));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return "";
}

unsigned ModeOf(const fs::path& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

// Where an install puts the files, below its prefix.
const std::set<std::string>& InstalledFiles() {
  static const std::set<std::string> files = {
      "bin/vantrel",
      "bin/vantrel-dump",
      "bin/vantrel-map",
      "bin/vantrel-reach",
      "bin/vantrel-watch",
      "share/applications/vantrel.desktop",
      "share/icons/hicolor/48x48/apps/vantrel.png",
      "share/icons/hicolor/128x128/apps/vantrel.png",
      "share/icons/hicolor/256x256/apps/vantrel.png",
      "share/icons/hicolor/scalable/apps/vantrel.svg",
      "share/metainfo/" VANTREL_APPSTREAM_ID ".metainfo.xml",
      "share/doc/vantrel/README.md",
      "share/doc/vantrel/changelog.gz",
      "share/doc/vantrel/copyright",
      "share/doc/vantrel/LICENSE.world-data",
      "share/vantrel/assets/LICENSE.world-data",
      "share/vantrel/assets/LL1.yaml",
      "share/vantrel/assets/ids.yaml",
      "share/vantrel/assets/areas.yaml",
      "share/vantrel/assets/lingo_map.json",
      "share/vantrel/assets/checked.png",
      "share/vantrel/assets/unchecked.png",
      "share/vantrel/assets/live_page.html",
      "share/vantrel/assets/world-data.yaml",
      "share/man/man1/vantrel.1.gz",
      "share/man/man1/vantrel-dump.1.gz",
      "share/man/man1/vantrel-map.1.gz",
      "share/man/man1/vantrel-reach.1.gz",
      "share/man/man1/vantrel-watch.1.gz",
  };
  return files;
}

}  // namespace

TEST(Install, LaysOutTheInstalledFormThatTheDesktopsValidatorsAccept) {
  const fs::path prefix = ScratchDirectory("prefix");
  ProcessResult install = RunProcess(
      {"cmake", "--install", VANTREL_BUILD_DIR, "--prefix", prefix.string()}, seconds(60));
  ASSERT_EQ(install.exit_code, 0) << install.output;

  const std::set<std::string> files = FilesUnder(prefix);
  for (const std::string& expected : InstalledFiles()) {
    EXPECT_TRUE(files.count(expected)) << expected << " is not installed";
  }
  // No data beside the program: an install is the installed form, never the portable one.
  EXPECT_FALSE(fs::exists(prefix / "bin" / "assets"));
  for (const std::string& file : files) {
    if (file.rfind("bin/", 0) == 0) {
      EXPECT_NE(ModeOf(prefix / file) & 0111, 0u) << file << " is not executable";
    }
  }

  for (const int size : {48, 128, 256}) {
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    EXPECT_EQ(PngSize(prefix / "share/icons/hicolor" / name / "apps/vantrel.png"),
              std::make_pair(size, size))
        << name;
  }

  const fs::path entry = prefix / "share/applications/vantrel.desktop";
  EXPECT_EQ(DesktopEntryValue(entry, "Name"), "Vantrel");
  EXPECT_EQ(DesktopEntryValue(entry, "Exec"), "vantrel");
  EXPECT_EQ(DesktopEntryValue(entry, "Icon"), "vantrel");
  EXPECT_NE(DesktopEntryValue(entry, "Categories").find("Game;"), std::string::npos);

  ProcessResult desktop_file = RunProcess({"desktop-file-validate", entry.string()}, seconds(30));
  EXPECT_EQ(desktop_file.exit_code, 0) << desktop_file.output;
  EXPECT_EQ(desktop_file.output, "");
  // The metainfo on its own, and together with the desktop entry and icon it names. --no-net:
  // nothing is fetched.
  ProcessResult metainfo =
      RunProcess({"appstreamcli", "validate", "--no-net",
                  (prefix / "share/metainfo/" VANTREL_APPSTREAM_ID ".metainfo.xml").string()},
                 seconds(30));
  EXPECT_EQ(metainfo.exit_code, 0) << metainfo.output;
  ProcessResult tree =
      RunProcess({"appstreamcli", "validate-tree", "--no-net", prefix.string()}, seconds(30));
  EXPECT_EQ(tree.exit_code, 0) << tree.output;
}

TEST(Install, TheDebianPackageInstallsAProgramThatRunsFromWhereverItIsUnpacked) {
  if (std::string(VANTREL_BUILD_UPDATE_HOST) != "") {
    GTEST_SKIP() << "this tree is built with an update host; the package is built without one";
  }
  // dpkg-shlibdeps takes most of a minute over sanitized programs, and nobody installs those.
  if (std::string(VANTREL_BUILD_SANITIZER) != "") {
    GTEST_SKIP() << "a package is made of the normal build, not of a " VANTREL_BUILD_SANITIZER
                    " one";
  }
  wxInitAllImageHandlers();  // for the shot kept beside the test
  const fs::path work = ScratchDirectory("package");
  ProcessResult package = RunProcess({"cpack", "-G", "DEB", "-B", (work / "out").string(),
                                      "--config", VANTREL_BUILD_DIR "/CPackConfig.cmake"},
                                     seconds(120));
  ASSERT_EQ(package.exit_code, 0) << package.output;
  ProcessResult architecture = RunProcess({"dpkg", "--print-architecture"}, seconds(10));
  std::string arch = architecture.output.substr(0, architecture.output.find('\n'));
  const fs::path deb = work / "out" / ("vantrel_" VANTREL_VERSION "_" + arch + ".deb");
  ASSERT_TRUE(fs::exists(deb)) << package.output;

  // The control fields as dpkg -I shows them.
  ProcessResult info = RunProcess({"dpkg", "-I", deb.string()}, seconds(10));
  ASSERT_EQ(info.exit_code, 0) << info.output;
  auto field = [&info](const std::string& name) {
    const size_t start = info.output.find("\n " + name + ": ");
    if (start == std::string::npos) return std::string();
    const size_t value = start + name.size() + 4;
    return info.output.substr(value, info.output.find('\n', value) - value);
  };
  EXPECT_EQ(field("Package"), "vantrel");
  EXPECT_EQ(field("Section"), "utils");
  EXPECT_NE(field("Maintainer").find('@'), std::string::npos) << info.output;
  // The dependencies come from the shared libraries the programs link, with the trusted roots
  // that wss:// servers are checked against; without an update host nothing links libcurl.
  const std::string depends = field("Depends");
  for (const char* name : {"libwxgtk3.2-1", "libwxbase3.2-1", "libyaml-cpp0.7", "libsecret-1-0",
                           "libssl3", "libstdc++6", "ca-certificates"}) {
    EXPECT_NE(depends.find(name), std::string::npos) << name << " in " << depends;
  }
  EXPECT_EQ(depends.find("curl"), std::string::npos) << depends;
  EXPECT_EQ(field("Recommends"), "");
  // Compressed with xz.
  ProcessResult members = RunProcess({"ar", "t", deb.string()}, seconds(10));
  EXPECT_NE(members.output.find("data.tar.xz\n"), std::string::npos) << members.output;

  // lintian finds neither errors nor warnings, and among its notes none of a program built
  // without Debian's hardening (fortified functions, read-only relocations bound at start).
  ProcessResult lintian =
      RunProcess({"lintian", "--display-info", "--fail-on", "none", deb.string()}, seconds(120));
  ASSERT_EQ(lintian.exit_code, 0) << lintian.output;
  std::istringstream tags(lintian.output);
  for (std::string line; std::getline(tags, line);) {
    EXPECT_FALSE(line.starts_with("E: ") || line.starts_with("W: ")) << line;
    EXPECT_EQ(line.find("hardening-no-"), std::string::npos) << line;
  }

  // Unpacked somewhere that is not /usr: the program finds its data from its own directory.
  const fs::path root = work / "root";
  ProcessResult unpack = RunProcess({"dpkg", "-x", deb.string(), root.string()}, seconds(60));
  ASSERT_EQ(unpack.exit_code, 0) << unpack.output;
  std::set<std::string> expected;
  for (const std::string& file : InstalledFiles()) expected.insert("usr/" + file);
  ASSERT_EQ(FilesUnder(root), expected);

  // One release number, the project's, in the package, in what the unpacked program answers to
  // --version and in the About box's heading.
  const std::string version = field("Version");
  EXPECT_EQ(version, VANTREL_VERSION);
  const ProcessResult answer =
      RunProcess({(root / "usr/bin/vantrel").string(), "--version"}, seconds(30));
  EXPECT_EQ(answer.exit_code, 0);
  EXPECT_EQ(answer.output, "vantrel " + version + "\n");
  EXPECT_EQ(AboutLines().at(0), "Vantrel v" + version);

  const fs::path home = work / "home";
  fs::create_directories(work / "elsewhere");
  ProcessOptions options;
  options.working_directory = (work / "elsewhere").string();
  options.environment = {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
                         "XDG_STATE_HOME=" + (home / "state").string(),
                         "XDG_CACHE_HOME=" + (home / "cache").string()};
  ChildProcess program({(root / "usr/bin/vantrel").string()}, options);
  ASSERT_TRUE(program.Started());
  const std::string window = FindWindow("Vantrel", seconds(30));
  ASSERT_FALSE(window.empty()) << program.Stop().output;

  // The window with its map and, before any connection, the markers that only show where the
  // areas are, so the world was read from share/vantrel/assets.
  const wxRect rect = gui::OtherWindowRect(window);
  ASSERT_FALSE(rect.IsEmpty());
  EXPECT_TRUE(gui::PumpUntil(
      [&rect] {
        const wxImage shot = gui::GrabScreen(rect);
        return gui::CountPixels(shot, wxRect(shot.GetSize()),
                                [](const wxColour& c) { return c == EmptyMarkerColour(); }) > 500;
      },
      milliseconds(10000)));
  gui::SaveImage(gui::GrabScreen(rect), "installed_program");
  // The window class the desktop entry names, so that docks put the window under its launcher.
  EXPECT_NE(
      RunProcess({"xprop", "-id", window, "WM_CLASS"}, seconds(10)).output.find("\"Vantrel\""),
      std::string::npos);
  // Its icon, at every size, for the window manager and task bars.
  std::vector<wxSize> icons = gui::OtherWindowIconSizes(window);
  std::sort(icons.begin(), icons.end(), [](wxSize a, wxSize b) { return a.x < b.x; });
  EXPECT_EQ(icons, (std::vector<wxSize>{{48, 48}, {128, 128}, {256, 256}}));

  // File > Settings: the first box (two colours; there is no update-check box) switched on, OK.
  ASSERT_EQ(RunXdotool({"windowactivate", "--sync", window}).exit_code, 0);
  ASSERT_EQ(RunXdotool({"key", "alt+f"}).exit_code, 0);
  gui::PumpFor(milliseconds(200));
  ASSERT_EQ(RunXdotool({"key", "s"}).exit_code, 0);
  const std::string settings = FindWindow("Settings", seconds(10));
  ASSERT_FALSE(settings.empty()) << program.Stop().output;
  ASSERT_EQ(RunXdotool({"windowactivate", "--sync", settings}).exit_code, 0);
  // The first box's label starts near the dialog's top left corner, inside its margins; a click
  // on it ticks the box.
  const wxRect dialog = gui::OtherWindowRect(settings);
  ASSERT_FALSE(dialog.IsEmpty());
  ASSERT_TRUE(gui::ClickAt(dialog.GetTopLeft() + wxPoint(50, 20)));
  gui::PumpFor(milliseconds(200));
  ASSERT_EQ(RunXdotool({"key", "Return"}).exit_code, 0);

  const fs::path config = home / "config" / "vantrel" / "config.yaml";
  EXPECT_TRUE(gui::PumpUntil(
      [&config] { return ReadWholeFile(config).find("hybrid_areas: true") != std::string::npos; },
      milliseconds(10000)))
      << ReadWholeFile(config);
  EXPECT_EQ(ModeOf(config.parent_path()), 0700u);
  // Nothing of the user's beside the program or in the working directory.
  EXPECT_EQ(FilesUnder(root), expected);
  EXPECT_TRUE(fs::is_empty(work / "elsewhere"));

  ASSERT_EQ(RunXdotool({"windowactivate", "--sync", window}).exit_code, 0);
  ASSERT_EQ(RunXdotool({"key", "ctrl+q"}).exit_code, 0);
  ProcessResult result = program.Wait(seconds(15));
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 0) << result.output;
}
