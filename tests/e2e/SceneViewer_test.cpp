// The scene viewer example (examples/sceneviewer, built against this tree) under Xvfb, on a
// scene file of its own that the test edits while the viewer runs: a good edit shows in the
// next frames, a broken one keeps the last good scene on screen and puts the error in the
// title and in one box, and the next good edit is taken again.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>
#include <string>

#include "AppProcess.h"
#include "FileWatch.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// An unlit sphere of one colour in front of the camera: it fills the middle of the window.
// `radius` is the text of its radius, so that a caller can break the file there (line 7,
// column 16).
std::string SphereScene(const std::string& colour, const std::string& radius = "1") {
  return "object Scene: TForm\n"
         "  object GLScene1: TGLScene\n"
         "    object Ball: TGLSphere\n"
         "      Material.FrontProperties.Diffuse = " + colour + "\n"
         "      Material.FrontProperties.Emission = " + colour + "\n"
         "      Material.MaterialOptions = [moNoLighting]\n"
         "      Radius = " + radius + "\n"
         "    end\n"
         "    object Camera: TGLCamera\n"
         "      Position = (0, 0, 4, 1)\n"
         "      TargetObject = Ball\n"
         "    end\n"
         "  end\n"
         "end\n";
}

// Rewrites the file in place, as an editor that truncates and writes does.
void Write(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  ASSERT_TRUE(out.good()) << file;
}

enum class TChannel { Red, Green, Blue };

// The window's middle pixel is mostly of that channel.
bool MiddleIs(const TopWindow& window, TChannel channel) {
  const auto image = window.Capture();
  if (!image || image->width < 10 || image->height < 10) return false;
  const std::uint8_t* p = image->At(image->width / 2, image->height / 2);
  const int c = static_cast<int>(channel);
  return p[c] > 150 && p[(c + 1) % 3] < 60 && p[(c + 2) % 3] < 60;
}

int MessageBoxes(Display* display) {
  int boxes = 0;
  for (const TopWindow& window : TitledWindows(display))
    if (window.Title().rfind("sceneviewer: ", 0) != 0 && ShowsMessageBox(window.Capture())) ++boxes;
  return boxes;
}

class SceneViewerTest : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("sceneviewer-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    file_ = folder_ / "ball.scene";
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
  fs::path file_;
};

TEST_F(SceneViewerTest, TakesEditsAndKeepsTheLastGoodSceneThroughABrokenOne) {
  Write(file_, SphereScene("(1, 0, 0, 1)"));
  AppProcess viewer(WB_SCENEVIEWER_PATH, folder_.string(), {}, {file_.string()});
  const std::string goodTitle = "sceneviewer: " + file_.string();
  const auto window = WaitForWindow(viewer.display(), [&](const std::string& t) { return t == goodTitle; }, 20s);
  ASSERT_TRUE(window) << viewer.Stderr();
  ASSERT_TRUE(WaitUntil([&] { return MiddleIs(*window, TChannel::Red); }, 20s));

  Write(file_, SphereScene("(0, 1, 0, 1)"));
  ASSERT_TRUE(WaitUntil([&] { return MiddleIs(*window, TChannel::Green); }, 20s)) << window->Title();
  EXPECT_EQ(window->Title(), goodTitle);

  // A radius that is no number: the error, with its place, in the title and in one box.
  Write(file_, SphereScene("(0, 0, 1, 1)", "big"));
  const std::string errorTitle = "sceneviewer: " + file_.string() + ":7:16: ";
  ASSERT_TRUE(WaitUntil([&] { return window->Title().rfind(errorTitle, 0) == 0; }, 20s)) << window->Title();
  EXPECT_GT(window->Title().size(), errorTitle.size()) << "the error says what was expected";
  ASSERT_TRUE(WaitUntil([&] { return MessageBoxes(viewer.display()) == 1; }, 20s));
  // The last good scene is still drawn, and the program runs on.
  EXPECT_TRUE(MiddleIs(*window, TChannel::Green));
  EXPECT_TRUE(viewer.Running());

  // Mended while the box is still open: taken, with no second box.
  Write(file_, SphereScene("(0, 0, 1, 1)", "1.2"));
  ASSERT_TRUE(WaitUntil([&] { return MiddleIs(*window, TChannel::Blue); }, 20s)) << window->Title();
  EXPECT_EQ(window->Title(), goodTitle);
  EXPECT_EQ(MessageBoxes(viewer.display()), 1);
  EXPECT_TRUE(viewer.Running());
}

// A file that is broken from the start: the error in the title, the window open, and the
// first good version shown once it comes.
TEST_F(SceneViewerTest, StartsOnABrokenFileAndShowsItOnceMended) {
  Write(file_, "object Scene: TForm\n  object Ball: TGLNoSuchSphere\n  end\nend\n");
  AppProcess viewer(WB_SCENEVIEWER_PATH, folder_.string(), {}, {file_.string()});
  const std::string errorTitle = "sceneviewer: " + file_.string() + ":2:";
  const auto window = WaitForWindow(
      viewer.display(), [&](const std::string& t) { return t.rfind(errorTitle, 0) == 0; }, 20s);
  ASSERT_TRUE(window) << viewer.Stderr();
  EXPECT_NE(window->Title().find("TGLNoSuchSphere"), std::string::npos) << window->Title();

  Write(file_, SphereScene("(1, 0, 0, 1)"));
  ASSERT_TRUE(WaitUntil([&] { return MiddleIs(*window, TChannel::Red); }, 20s)) << window->Title();
  EXPECT_EQ(window->Title(), "sceneviewer: " + file_.string());
}

// The watch reports a change once the file has stayed the same for one poll, and only once.
TEST_F(SceneViewerTest, FileWatchReportsEachSettledChangeOnce) {
  Write(file_, "first");
  SceneViewer::TFileWatch watch(file_.string());
  EXPECT_FALSE(watch.Poll()) << "the file as it was at the start is no change";

  struct Edit {
    const char* name;
    std::function<void()> apply;
  };
  const fs::path other = folder_ / "other";
  const std::vector<Edit> edits = {
      {"rewritten in place", [&] { Write(file_, "second, longer"); }},
      {"replaced by a rename", [&] {
         Write(other, "third, written aside");
         fs::rename(other, file_);
       }},
      {"removed and written again", [&] {
         fs::remove(file_);
         Write(file_, "fourth");
       }},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.name);
    edit.apply();
    EXPECT_FALSE(watch.Poll()) << "not settled at the first poll that sees it";
    EXPECT_TRUE(watch.Poll());
    EXPECT_FALSE(watch.Poll()) << "reported once";
  }

  // A file that is gone is no change; its return is one.
  fs::remove(file_);
  EXPECT_FALSE(watch.Poll());
  EXPECT_FALSE(watch.Poll());
  Write(file_, "back again");
  EXPECT_FALSE(watch.Poll());
  EXPECT_TRUE(watch.Poll());
  EXPECT_FALSE(watch.Poll());
}

}  // namespace
