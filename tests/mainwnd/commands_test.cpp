// The menu's commands as a person gives them: Open with each kind of file
// (parsed once, whichever player takes it), cancelled, and over a file that
// plays; Blown and Small; About; Ctrl+O and Ctrl+Q; files dropped on the
// window and named on the command line, which open as from the Open
// dialog, which then starts in their folder.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "AviSoundPlayer.h"
#include "DDApp.h"
#include "PlayerChoice.h"
#include "clip_files.h"
#include "platform/afx/command_line.h"
#include "platform/gui/message_queue.h"
#include "resource.h"
#include "tests/support/file_reads.h"
#include "tests/support/temp_dir.h"
#include "window_fixture.h"

using namespace mainwnd_test;
using std::chrono::milliseconds;

namespace {

// One frame of the clips: at 25 frames a second, 1000 / 25 = 40 ms, so advancing the clock by it
// moves a playing clip on by one picture.
constexpr milliseconds kFramePeriod{40};

// Each test gets a program of its own with its window already up. No message loop runs by itself
// here: the helpers that act as the user drain the queue before they return, so a test can check
// the result on the next line.
class CommandsTest : public WindowTest {
 protected:
  CommandsTest() { EXPECT_TRUE(app_.InitInstance()); }
  // Runs before the members go, so the window and a player it still holds end while the program
  // object, the files and the journal exist. The pointer is null when the test itself closed the
  // window, as Ctrl+Q does.
  ~CommandsTest() override {
    if (app_.m_pMainWnd) app_.m_pMainWnd->DestroyWindow();
  }

  // What the Open command's choice of player reads from the file, and what
  // parsing it once does.
  std::uint64_t readsToChoosePlayer(const std::filesystem::path& path) {
    return testsupport::readsDuring(
        [&] { ChoosePlayer(path.c_str(), frame().m_pDirectDraw, frame().m_pDirectSound); });
  }
  static std::uint64_t readsToParse(const std::filesystem::path& path) {
    return testsupport::readsDuring([&] {
      // Init and Exit must stay paired. Type 0 with index 0 asks for the first stream of whatever
      // type, so a file with sound only is parsed as well; a stream is released only if the open
      // succeeded.
      AVIFileInit();
      PAVISTREAM stream = NULL;
      if (AVIStreamOpenFromFileA(&stream, path.c_str(), 0, 0, OF_READ, NULL) == 0) AVIStreamRelease(stream);
      AVIFileExit();
    });
  }
  // A person picks the menu item; the loop dispatches what that posts.
  void choose(UINT id) {
    // The command is only posted here; its handler runs in the loop below. Without draining the
    // queue, the caller would look at the state from before the command.
    window().chooseCommand(id);
    while (platform::gui::messageWaiting()) platform::gui::dispatchMessage(platform::gui::nextMessage());
  }
  // File, Open, with this path typed into the dialog; none: cancelled.
  void open(const std::optional<std::filesystem::path>& path) {
    // The answer has to be in place first, because the dialog comes up and is answered while
    // choose() dispatches the command.
    WindowTest::gui_->answerFileDialog(path ? std::optional(path->string()) : std::nullopt);
    choose(ID_FILE_OPEN);
  }
  // A file manager drops these files on the window.
  void drop(const std::vector<std::filesystem::path>& files) {
    std::vector<std::string> paths;
    for (const auto& file : files) paths.push_back(file.string());
    window().dropFiles(paths);
    while (platform::gui::messageWaiting()) platform::gui::dispatchMessage(platform::gui::nextMessage());
  }
  // The folder the last Open dialog started in.
  std::string openDialogFolder() const { return WindowTest::gui_->fileDialogs().back().spec.initialFolder; }
  // The name may contain a folder, but that folder must exist already; nothing here creates it.
  std::filesystem::path clip(const std::string& name, const ClipContents& contents = {}) {
    const auto path = dir_.file(name);
    writeClip(path, contents);
    return path;
  }
  // Puts an end to the current player, as the window would.
  void dropPlayer() {
    // Leaves the frame with a null pointer, so that the next Open does not stop and delete the
    // same player again. With no player there is nothing to do, as on the first turn of a loop
    // over cases.
    if (frame().m_pPlayer == NULL) return;
    frame().m_pPlayer->Stop();
    delete frame().m_pPlayer;
    frame().m_pPlayer = NULL;
  }
  // What the window shows at the picture's place once the player has had
  // `ticks` more frame periods and two passes have presented.
  std::uint32_t shownAfter(int ticks) {
    // With 0 ticks the clock stands still and the passes show the picture that is already due. The
    // point (10, 10) lies inside the 64 x 48 picture at its natural size and also when it is
    // stretched.
    clock_->advance(kFramePeriod * ticks);
    frame().Present();
    frame().Present();
    return window().pixel(10, 10);
  }

  // Members are destroyed in reverse order, so the program object outlives the folder and the
  // journal; the window is already gone by then, through the destructor's body.
  CDDApp app_;
  testsupport::TempDir dir_;
  std::vector<std::string> journal_;  // outlives a player left to the teardown
};

// Samples are signed 16-bit, where silence is 0; a recording that is empty or all zeros therefore
// counts as no sound.
bool anySound(const platform::audio::memory::Recording& played) {
  for (std::int16_t sample : played.samples)
    if (sample != 0) return true;
  return false;
}

// Keeps blank lines but does not show a final line break: "a\n\nb\n" gives "a", "" and "b", the
// same as without the last "\n".
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

TEST_F(CommandsTest, OpenAsksForAnExistingAviFileAndCancellingLeavesTheFilePlaying) {
  open(clip("pictures.avi"));
  CAviPlayer* playing = frame().m_pPlayer;
  ASSERT_NE(playing, nullptr);
  EXPECT_EQ(shownAfter(0), kFrameColour[0]);

  open(std::nullopt);
  // One dialog from opening the clip and one from the cancelled command; back() is the cancelled
  // one.
  ASSERT_EQ(WindowTest::gui_->fileDialogs().size(), 2u);
  const auto& asked = WindowTest::gui_->fileDialogs().back();
  EXPECT_EQ(asked.owner, &window());
  ASSERT_EQ(asked.spec.filters.size(), 1u);
  EXPECT_EQ(asked.spec.filters[0].description, "Video - Files (*.avi)");
  EXPECT_EQ(asked.spec.filters[0].patterns, std::vector<std::string>{"*.avi"});
  EXPECT_EQ(asked.spec.defaultExtension, "avi");
  EXPECT_TRUE(asked.spec.fileMustExist);
  EXPECT_TRUE(asked.spec.pathMustExist);

  EXPECT_EQ(frame().m_pPlayer, playing) << "the same player";
  // One period later the second colour must be there; a player that cancelling had stopped would
  // still show the first.
  EXPECT_EQ(shownAfter(1), kFrameColour[1]) << "and it plays on";
  EXPECT_TRUE(WindowTest::gui_->messageBoxes().empty());
}

TEST_F(CommandsTest, EachKindOfFileGetsItsPlayerOrItsMessage) {
  {
    std::ofstream text(dir_.file("notes.avi"));
    text << "a few words, not a movie\n";
  }
  // The two player kinds mean a player and no message box; box means no player and exactly one new
  // message.
  enum class Expect { soundPlayer, videoPlayer, box };
  const struct {
    const char* name;
    std::optional<ClipContents> contents;  // none: the text file
    Expect expect;
    const char* message;
  } cases[] = {
      {"video and sound", ClipContents{.sound = ClipContents::Sound::pcm}, Expect::soundPlayer, ""},
      {"video only", ClipContents{}, Expect::videoPlayer, ""},
      {"a compressed sound track", ClipContents{.sound = ClipContents::Sound::compressed},
       Expect::videoPlayer, ""},
      {"sound only", ClipContents{.video = false, .sound = ClipContents::Sound::pcm}, Expect::box,
       "AVI-File not found"},
      {"video that nothing decodes", ClipContents{.compression = mmioFOURCC('Z', 'Z', 'Z', 'Z')},
       Expect::box, "AVI Init failed"},
      {"not an AVI file", std::nullopt, Expect::box, "AVI-File not found"},
  };
  // Only written clips use up a number, so every case has a file of its own and none overwrites
  // one that the previous player may still have open.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = c.contents ? clip("clip" + std::to_string(n++) + ".avi", *c.contents)
                                 : dir_.file("notes.avi");
    // Choosing may read somewhat more than one parse does, but a second parse would reach the
    // bound: if a parse takes 10 reads, 19 pass and 20 fail. The text file is left out because it
    // does not parse.
    if (c.contents) {
      EXPECT_LT(readsToChoosePlayer(path), 2 * readsToParse(path))
          << "a file that parses is parsed once for both players";
    }
    // All cases share one window and the list of boxes keeps growing, so each case compares with
    // the count from before its own Open.
    const std::size_t boxesBefore = WindowTest::gui_->messageBoxes().size();
    open(path);
    CAviPlayer* player = frame().m_pPlayer;
    if (c.expect == Expect::box) {
      // Also shows that the player of the case before is gone: "sound only" follows a case that
      // left a video player in the frame.
      EXPECT_EQ(player, nullptr);
      ASSERT_EQ(WindowTest::gui_->messageBoxes().size(), boxesBefore + 1);
      EXPECT_EQ(lastBox().text, c.message);
      EXPECT_EQ(lastBox().caption, app_.m_pszAppName);
      EXPECT_EQ(lastBox().owner, &window());
      continue;
    }
    EXPECT_EQ(WindowTest::gui_->messageBoxes().size(), boxesBefore) << "silently";
    ASSERT_NE(player, nullptr);
    // Compares the exact type, since a sound player is a CAviPlayer too and a cast to the base
    // would not tell them apart. The null check above must come first: typeid throws on a
    // dereferenced null pointer.
    EXPECT_EQ(typeid(*player) == typeid(CAviSoundPlayer), c.expect == Expect::soundPlayer);
    EXPECT_EQ(shownAfter(0), kFrameColour[0]) << "started: frame 0 at once";
    // The sound player's picture waits for its sound to be heard.
    EXPECT_NE(shownAfter(3), kFrameColour[0]) << "and it plays on";
  }
}

TEST_F(CommandsTest, TheSoundPlayerPlaysTheTrack) {
  open(clip("music.avi", {.sound = ClipContents::Sound::pcm}));
  ASSERT_NE(dynamic_cast<CAviSoundPlayer*>(frame().m_pPlayer), nullptr);
  clock_->advance(milliseconds(200));
  EXPECT_TRUE(anySound(audio_.recording()));
}

TEST_F(CommandsTest, ASecondFileReplacesThePlayerWhichGoesFirstAlsoWhenTheFileFails) {
  const struct {
    const char* name;
    ClipContents contents;
    bool plays;
  } cases[] = {
      {"a file that plays", {.sound = ClipContents::Sound::pcm}, true},
      {"a file that fails", {.video = false, .sound = ClipContents::Sound::pcm}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The second turn finds the player that the first turn's file left behind. It goes before the
    // new one is set up, and the journal then starts empty.
    dropPlayer();
    journal_.clear();
    const auto path = clip(std::string(c.name) + ".avi", c.contents);
    // Placed in the frame directly, past the Open command, so it has to be started by hand. The
    // frame owns it from here on: the Open below is what stops and deletes it.
    frame().m_pPlayer = new NotingPlayer(clip("first.avi"), frame(), journal_);
    frame().m_pPlayer->Start();
    ASSERT_EQ(shownAfter(1), kFrameColour[1]);

    std::vector<std::string> atTheBox;
    // Set before open(), because the box comes and goes inside that call. Each run overwrites the
    // copy, so what counts in the failing case is the journal as it stood at the last modal
    // window, the message box.
    WindowTest::gui_->whileModal([&] { atTheBox = journal_; });
    open(path);
    // Comparing the whole list checks the order and also that each step happened just once.
    EXPECT_EQ(journal_, (std::vector<std::string>{"Stop", "deleted, devices live"}));
    if (c.plays) {
      ASSERT_NE(frame().m_pPlayer, nullptr);
      EXPECT_EQ(shownAfter(0), kFrameColour[0]) << "the new file from its start";
    } else {
      EXPECT_EQ(atTheBox, journal_) << "the first player was gone before the box";
      EXPECT_EQ(frame().m_pPlayer, nullptr);
      // Time moves on by another period, yet the picture is still the one the first player showed
      // last.
      EXPECT_EQ(shownAfter(1), kFrameColour[1]) << "the last picture stays";
    }
  }
}

TEST_F(CommandsTest, BlownStretchesThePictureAndSmallBringsItBack) {
  open(clip("pictures.avi"));
  CAviPlayer* playing = frame().m_pPlayer;
  choose(ID_BLOWN);
  EXPECT_EQ(frame().m_bBlown, 1);
  // Called for its two presentation passes; the colour it returns is not needed. The point checked
  // next, (500, 300), is far outside the 64 x 48 picture, so only a stretched one can colour it.
  shownAfter(0);
  EXPECT_EQ(window().pixel(500, 300), kFrameColour[0]) << "stretched at the next pass";

  choose(ID_SMALL);
  EXPECT_EQ(frame().m_bBlown, 0);
  EXPECT_EQ(shownAfter(1), kFrameColour[1]) << "at its natural size";
  // The natural-size pass covers only its own area: (10, 10) has moved on to the second colour
  // while (500, 300) keeps the first from the blown pass.
  EXPECT_EQ(window().pixel(500, 300), kFrameColour[0]) << "the stretched picture stays around it";
  EXPECT_EQ(frame().m_pPlayer, playing);
}

TEST_F(CommandsTest, AboutShowsItsBoxAndChangesNothing) {
  open(clip("pictures.avi"));
  choose(ID_BLOWN);
  CAviPlayer* playing = frame().m_pPlayer;
  std::optional<resources::Dialog> shown;
  // Stands in for the user: it keeps a copy of the dialog for the checks below and presses OK. If
  // it never ran, the optional stays empty and the test stops at the ASSERT.
  WindowTest::gui_->answerDialog([&](const resources::Dialog& dialog) {
    shown = dialog;
    return IDOK;
  });
  choose(ID_ABOUT);

  ASSERT_EQ(WindowTest::gui_->dialogs().size(), 1u);
  EXPECT_EQ(WindowTest::gui_->dialogs()[0].id, 130u);
  EXPECT_EQ(WindowTest::gui_->dialogs()[0].owner, &window());
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->caption, "About");
  ASSERT_EQ(shown->controls.size(), 2u);
  const auto& ok = shown->controls[0];
  EXPECT_EQ(ok.id, IDOK);
  EXPECT_EQ(ok.text, "OK");
  EXPECT_TRUE(ok.style & BS_DEFPUSHBUTTON) << "OK is the default button";
  const auto& text = shown->controls[1];
  EXPECT_TRUE(text.style & SS_CENTER);
  const std::vector<std::string> lines = linesOf(text.text);
  ASSERT_EQ(lines.size(), 6u) << text.text;
  EXPECT_EQ(lines[0], "Example Application ");
  EXPECT_EQ(lines[1], " ");
  EXPECT_EQ(lines[2],
            "How to play True - and  Hicolor AVI's via a DirectDrawSurface  and a DirectSoundBuffer ");
  EXPECT_EQ(lines[3], "");
  // rfind with position 0 can match only at the very start, so this is a "begins with" test; the
  // rest of these last two lines is left open.
  EXPECT_EQ(lines[4].rfind(" by ", 0), 0u) << lines[4];
  EXPECT_EQ(lines[5].rfind(" ", 0), 0u) << lines[5];
  // linesOf() splits at '\n' alone and drops a final one, so a stray '\r' or a trailing line break
  // has to be looked for in the text itself.
  EXPECT_EQ(text.text.find('\r'), std::string::npos);
  EXPECT_NE(text.text.back(), '\n');

  EXPECT_TRUE(WindowTest::gui_->messageBoxes().empty());
  EXPECT_EQ(frame().m_pPlayer, playing);
  EXPECT_EQ(frame().m_bBlown, 1);
  shownAfter(1);
  EXPECT_EQ(window().pixel(500, 300), kFrameColour[1]) << "still playing, still blown";
}

TEST_F(CommandsTest, CtrlOOpensAFileAndCtrlQEndsTheProgram) {
  EXPECT_EQ(window().accelerators(), platform::afx::findAccelerators(IDR_MAINFRAME)) << "the window's keys";
  WindowTest::gui_->answerFileDialog(clip("pictures.avi").string());
  window().pressKey(FCONTROL, 'O');
  while (platform::gui::messageWaiting()) platform::gui::dispatchMessage(platform::gui::nextMessage());
  ASSERT_EQ(WindowTest::gui_->fileDialogs().size(), 1u) << "Ctrl+O: the Open dialog";
  ASSERT_NE(frame().m_pPlayer, nullptr);
  EXPECT_EQ(shownAfter(0), kFrameColour[0]);

  window().pressKey(FCONTROL, 'Q');
  while (platform::gui::messageWaiting()) {
    const platform::gui::Message next = platform::gui::nextMessage();
    // The quit message is meant for the program's loop and not for a window, so it is taken off
    // the queue without being dispatched.
    if (next.message != platform::gui::message::quit) platform::gui::dispatchMessage(next);
  }
  EXPECT_EQ(app_.m_pMainWnd, nullptr) << "Ctrl+Q: the window and its player gone";
}

TEST_F(CommandsTest, TheFirstOfTheFilesDroppedOpensAsFromTheOpenDialog) {
  EXPECT_TRUE(window().acceptsDrops());
  drop({clip("music.avi", {.sound = ClipContents::Sound::pcm}), clip("pictures.avi")});
  ASSERT_NE(frame().m_pPlayer, nullptr);
  EXPECT_EQ(typeid(*frame().m_pPlayer), typeid(CAviSoundPlayer)) << "the first file, with its sound";
  EXPECT_EQ(shownAfter(0), kFrameColour[0]) << "started";
  EXPECT_TRUE(WindowTest::gui_->messageBoxes().empty());

  drop({clip("voice.avi", {.video = false, .sound = ClipContents::Sound::pcm})});
  EXPECT_EQ(frame().m_pPlayer, nullptr) << "the old player went first";
  ASSERT_EQ(WindowTest::gui_->messageBoxes().size(), 1u);
  EXPECT_EQ(lastBox().text, "AVI-File not found");
  EXPECT_EQ(lastBox().owner, &window());
}

TEST_F(CommandsTest, TheOpenDialogStartsInTheFolderOfTheLastFileOpened) {
  open(std::nullopt);
  EXPECT_EQ(openDialogFolder(), "") << "the working folder before any file";
  // Creates the folder before the clip is written into it and hands back the clip's path.
  const auto inFolder = [&](const std::string& folder, const std::string& name) {
    std::filesystem::create_directories(dir_.file(folder));
    return clip(folder + "/" + name);
  };
  open(inFolder("Urlaub am Meer", "pictures.avi"));
  // A cancelled dialog serves as the probe: it records the folder it started in and opens nothing.
  open(std::nullopt);
  EXPECT_EQ(openDialogFolder(), dir_.file("Urlaub am Meer").string()) << "after Open";
  drop({inFolder("dropped", "pictures.avi")});
  open(std::nullopt);
  EXPECT_EQ(openDialogFolder(), dir_.file("dropped").string()) << "after a drop";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // next line opens the file.
  std::ofstream(dir_.file("dropped/notes.avi")) << "a few words\n";
  open(dir_.file("dropped/notes.avi"));
  open(std::nullopt);
  EXPECT_EQ(openDialogFolder(), dir_.file("dropped").string()) << "also after a file that did not play";
}

namespace {

// The program started with this command line; the next start has none.
class CommandLineStart : public WindowTest {
 protected:
  void start(const std::vector<std::string>& arguments) {
    // Must come before InitInstance, which acts on the command line. This is a separate step and
    // not in the constructor because the tests first write their files and then name them here.
    platform::afx::useCommandLine(platform::afx::parseCommandLine(arguments));
    EXPECT_TRUE(app_.InitInstance());
  }
  ~CommandLineStart() override {
    if (app_.m_pMainWnd) app_.m_pMainWnd->DestroyWindow();
    // The command line is kept outside this fixture and would otherwise carry over into the next
    // test's start.
    platform::afx::useCommandLine({});
  }

  CDDApp app_;
  testsupport::TempDir dir_;
};

}  // namespace

TEST_F(CommandLineStart, TheFileNamedPlaysOnceTheWindowIsUpAndOpenStartsInItsFolder) {
  std::filesystem::create_directories(dir_.file("Ferien"));
  // Spaces, an umlaut and a dash: the name has to come through the command line as one argument
  // with its characters intact.
  const auto path = dir_.file("Ferien/Ätna – Abend.avi");
  writeClip(path, {.sound = ClipContents::Sound::pcm});
  start({path.string()});
  // No message is dispatched in between: the player is there as soon as InitInstance has returned.
  ASSERT_NE(frame().m_pPlayer, nullptr);
  EXPECT_EQ(typeid(*frame().m_pPlayer), typeid(CAviSoundPlayer)) << "chosen as Open chooses";
  frame().Present();
  frame().Present();
  EXPECT_EQ(window().pixel(10, 10), kFrameColour[0]) << "started";
  EXPECT_TRUE(gui_->fileDialogs().empty()) << "no dialog";
  EXPECT_TRUE(window().acceptsDrops());

  window().chooseCommand(ID_FILE_OPEN);
  while (platform::gui::messageWaiting()) platform::gui::dispatchMessage(platform::gui::nextMessage());
  ASSERT_EQ(gui_->fileDialogs().size(), 1u);
  EXPECT_EQ(gui_->fileDialogs().back().spec.initialFolder, dir_.file("Ferien").string());
}

TEST_F(CommandLineStart, AFileThatDoesNotPlayGetsTheOpenCommandsBoxAndTheProgramRuns) {
  // Nothing creates this file. start() still expects InitInstance to succeed, so a bad name costs
  // a message and not the program.
  start({dir_.file("missing.avi").string()});
  EXPECT_EQ(frame().m_pPlayer, nullptr);
  ASSERT_EQ(gui_->messageBoxes().size(), 1u);
  EXPECT_EQ(lastBox().text, "AVI-File not found");
  EXPECT_EQ(lastBox().owner, &window()) << "over the window, which is up";
}
