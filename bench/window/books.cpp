// The book rows of make bench: the app with a book against the reader people
// would use instead and against the floor, a plain web view that shows a page
// drawn at load, launches interleaved, each on its own Xvfb with its own fresh
// HOME; memory is the summed PSS of the whole process tree and its anonymous
// part, which other programs mapping the same libraries leave alone, each at its
// peak and as settled at the row's end (printed as PSS/anonymous).
//
//   bench_books epub <app> <book.epub> <empty view>
//                                        first page against Foliate and the floor
//   bench_books pdf <app> <book.pdf> <empty view>
//                                        first page, page turn and memory after
//                                        50 pages against Evince and the floor,
//                                        whose turn swaps two drawn canvases
//   bench_books mobi <app> <book.mobi> <empty view>
//                                        first text, when the last section is
//                                        in, and peak memory until then against
//                                        the floor (no peer)
//
// A page counts as shown when the middle of the window holds text (see
// Session::waitForContent); the PDF row's first page once that middle has
// also stopped changing; a turn ends with the last change of the window's
// middle before it stays still for a while.

#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/window/session.h"

namespace {

using namespace lumetra::bench;
namespace fs = std::filesystem;

constexpr int kRuns = 3;
constexpr int kTurns = 50;
constexpr auto kContentTimeout = std::chrono::seconds(60);
constexpr auto kTurnQuiet = std::chrono::milliseconds(400);
constexpr auto kTurnTimeout = std::chrono::seconds(10);
// A press that changed nothing is tried again this often before the row fails.
constexpr int kTurnTries = 3;
constexpr auto kShownFor = std::chrono::seconds(3);
// No change of the window's middle for this long ends the first page's drawing.
constexpr auto kPageQuiet = std::chrono::milliseconds(1000);

struct Reader {
  std::string name;
  Session::Prepare prepare;
  std::vector<std::string> env;
  KeySym nextPage = XK_Right;
};

// The book as a user's document: our app reads only under the user's folders.
std::string placeBook(const UserHome& home, const std::string& book) {
  const std::string path = home.path("Documents/" + fs::path(book).filename().string());
  fs::copy_file(book, path, fs::copy_options::overwrite_existing);
  return path;
}

// Our app, reopening `book` at start-up as the last book read.
Reader ours(const std::string& app, const std::string& book) {
  return {"ours",
          [app, book](const UserHome& home) {
            const std::string path = placeBook(home, book);
            fs::create_directories(home.path(".local/share/com.lumetra.ebook.reader"));
            std::ofstream store(home.path(".local/share/com.lumetra.ebook.reader/app-store.json"));
            store << "{\"lastOpenedBook\": \"" << path << "\", \"recentFiles\": [\"" << path << "\"]}\n";
            return std::vector<std::string>{app};
          },
          {}};
}

// A peer given the book on its command line.
Reader foliate(const std::string& book) {
  return {"Foliate",
          [book](const UserHome& home) {
            return std::vector<std::string>{"foliate", placeBook(home, book)};
          },
          {}};
}

// Evince one page at a time, fitted whole, like our PDF view.
Reader evince(const std::string& book) {
  return {"Evince",
          [book](const UserHome& home) {
            fs::create_directories(home.path(".config/glib-2.0/settings"));
            std::ofstream keyfile(home.path(".config/glib-2.0/settings/keyfile"));
            keyfile << "[org/gnome/evince/default]\ncontinuous=false\nsizing-mode='fit-page'\n";
            return std::vector<std::string>{"evince", placeBook(home, book)};
          },
          {"GSETTINGS_BACKEND=keyfile"},
          XK_Page_Down};
}

// The least any web view costs here: `empty_view turn` shows a page of text drawn on a canvas
// at load, and on a turn the other one of two canvases drawn ahead, under the renderer our app
// chooses.
Reader webViewFloor(const std::string& emptyView) {
  return {"web view floor",
          [emptyView](const UserHome&) {
            return std::vector<std::string>{emptyView, "turn"};
          },
          appRendererEnvironment()};
}

std::unique_ptr<Session> launch(const Reader& reader) { return std::make_unique<Session>(reader.prepare, reader.env); }

struct FirstPage {
  double ms = 0;
  MemoryFigures memory;
};

// Waits until the peak has not risen for `quiet` (or `timeout` passed): a view that goes on
// building the book after its first text is measured at its height, not while it climbs.
void waitForPeak(Session& session, std::chrono::seconds quiet, std::chrono::seconds timeout) {
  const auto end = Clock::now() + timeout;
  double peak = session.memory().peakMib();
  auto rose = Clock::now();
  while (Clock::now() - rose < quiet && Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const double now = session.memory().peakMib();
    if (now > peak) {
      peak = now;
      rose = Clock::now();
    }
  }
}

FirstPage firstPage(const Reader& reader, bool untilMemorySettles = false) {
  auto session = launch(reader);
  FirstPage result;
  result.ms = session->waitForContent(kContentTimeout);
  if (untilMemorySettles) {
    waitForPeak(*session, kShownFor, kContentTimeout);
  } else {
    std::this_thread::sleep_for(kShownFor);
  }
  result.memory = session->memory().figures();
  return result;
}

struct Turns {
  double firstMs = 0;
  double turnMs = 0;
  // Peaks over the whole launch; settled after the last turn.
  MemoryFigures memory;
};

Turns turns(const Reader& reader) {
  auto session = launch(reader);
  Turns result;
  // The first page counts as shown once the window's middle stops changing: a page drawn in
  // slices over several frames passes the content test with only its first slice drawn.
  result.firstMs = session->waitForContent(kContentTimeout);
  const auto seen = Clock::now();
  if (const auto drawing = session->settle(seen, kPageQuiet, std::chrono::seconds(3))) {
    result.firstMs = std::chrono::duration<double, std::milli>(seen - session->started()).count() + *drawing;
  }
  session->focus();
  std::vector<double> times;
  for (int turn = 0; turn < kTurns; ++turn) {
    std::optional<double> took;
    for (int tries = 0; !took && tries < kTurnTries; ++tries) {
      took = session->pressAndSettle(reader.nextPage, kTurnQuiet, kTurnTimeout);
      if (!took)
        std::fprintf(stderr, "bench_books: %s: page turn %d changed nothing; pressing again\n", reader.name.c_str(),
                     turn + 1);
    }
    if (!took) throw std::runtime_error(reader.name + ": page turn " + std::to_string(turn + 1) + " changed nothing");
    times.push_back(*took);
  }
  result.turnMs = median(times);
  result.memory = session->memory().figures();
  return result;
}

// One row: ours against the peer, with the floor measured in the same run.
void printRatio(const char* row, const char* unit, double a, const std::string& peerName, double b, double floor) {
  std::printf("%s: ours %.0f %s, %s %.0f %s, ratio %.2f; web view floor %.0f %s (ours - floor %.0f %s)\n", row, a, unit,
              peerName.c_str(), b, unit, a / b, floor, unit, a - floor, unit);
}

// One memory row: each side's median figures, PSS/anonymous.
void printMemory(const char* row, const std::vector<std::pair<std::string, std::vector<MemoryFigures>>>& sides) {
  std::printf("%s (tree PSS/anonymous):", row);
  const char* separator = " ";
  for (const auto& [name, runs] : sides) {
    std::printf("%s%s %s", separator, name.c_str(), memoryText(medianFigures(runs)).c_str());
    separator = "; ";
  }
  std::printf("\n");
}

void epub(const std::string& app, const std::string& book, const std::string& emptyView) {
  const Reader a = ours(app, book);
  const Reader b = foliate(book);
  const Reader floor = webViewFloor(emptyView);
  firstPage(a);  // one launch of each first, not counted, for a warm disk cache
  firstPage(b);
  std::vector<double> ms[3];
  std::vector<MemoryFigures> mib[3];
  for (int run = 0; run < kRuns; ++run) {
    int side = 0;
    for (const Reader* reader : {&a, &b, &floor}) {
      const FirstPage shown = firstPage(*reader);
      ms[side].push_back(shown.ms);
      mib[side++].push_back(shown.memory);
    }
  }
  printRatio("epub first page", "ms", median(ms[0]), b.name, median(ms[1]), median(ms[2]));
  printRatio("epub first page memory", "MiB", medianFigures(mib[0]).peakMib, b.name, medianFigures(mib[1]).peakMib,
             medianFigures(mib[2]).peakMib);
  printMemory("epub first page memory, peak and settled", {{"ours", mib[0]}, {b.name, mib[1]}, {floor.name, mib[2]}});
}

void pdf(const std::string& app, const std::string& book, const std::string& emptyView) {
  const Reader a = ours(app, book);
  const Reader b = evince(book);
  const Reader floor = webViewFloor(emptyView);
  firstPage(a);
  firstPage(b);
  std::vector<double> first[3], turn[3];
  std::vector<MemoryFigures> memory[3];
  for (int run = 0; run < kRuns; ++run) {
    int side = 0;
    for (const Reader* reader : {&a, &b, &floor}) {
      const Turns measured = turns(*reader);
      turn[side].push_back(measured.turnMs);
      memory[side].push_back(measured.memory);
      first[side++].push_back(measured.firstMs);
    }
  }
  printRatio("pdf first page", "ms", median(first[0]), b.name, median(first[1]), median(first[2]));
  const double ourTurn = median(turn[0]), peerTurn = median(turn[1]), floorTurn = median(turn[2]);
  std::printf("pdf page turn: ours %.1f ms, %s %.1f ms, ratio %.2f; web view floor %.1f ms (%.2f of %s)\n", ourTurn,
              b.name.c_str(), peerTurn, ourTurn / peerTurn, floorTurn, floorTurn / peerTurn, b.name.c_str());
  const MemoryFigures ourMemory = medianFigures(memory[0]), peerMemory = medianFigures(memory[1]),
                      floorMemory = medianFigures(memory[2]);
  printRatio("pdf memory after 50 pages", "MiB", ourMemory.settledMib, b.name, peerMemory.settledMib,
             floorMemory.settledMib);
  printRatio("pdf anonymous memory after 50 pages", "MiB", ourMemory.settledAnonMib, b.name, peerMemory.settledAnonMib,
             floorMemory.settledAnonMib);
  printMemory("pdf memory over 50 pages, peak and settled",
              {{"ours", memory[0]}, {b.name, memory[1]}, {floor.name, memory[2]}});
}

// The MOBI view stores its first place once its last section is in: the page saves it after
// its 500 ms debounce and the host writes the store 100 ms after that.
constexpr double kMobiPlaceSaveMs = 600;
constexpr auto kMobiWholeTimeout = std::chrono::seconds(120);

// Milliseconds from the launch until the store file holds a place: the whole book is in
// kMobiPlaceSaveMs before that.
double waitForStoredPlace(Session& session, std::chrono::seconds timeout) {
  const std::string store = session.home().path(".local/share/com.lumetra.ebook.reader/app-store.json");
  const auto end = Clock::now() + timeout;
  while (Clock::now() < end) {
    std::ifstream file(store);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (text.find("\"positions\"") != std::string::npos) return msSince(session.started());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  throw std::runtime_error("the MOBI book was not all in within " + std::to_string(timeout.count()) + " s");
}

struct WholeBook {
  double firstMs = 0;
  double wholeMs = 0;
  MemoryFigures memory;
};

// First text, then memory sampled until the last section is in and the peak has not risen for
// kShownFor after that.
WholeBook wholeBook(const Reader& reader) {
  auto session = launch(reader);
  WholeBook result;
  result.firstMs = session->waitForContent(kContentTimeout);
  result.wholeMs = waitForStoredPlace(*session, kMobiWholeTimeout) - kMobiPlaceSaveMs;
  waitForPeak(*session, kShownFor, kContentTimeout);
  result.memory = session->memory().figures();
  return result;
}

void mobi(const std::string& app, const std::string& book, const std::string& emptyView) {
  const Reader a = ours(app, book);
  const Reader floor = webViewFloor(emptyView);
  firstPage(a);
  std::vector<double> ms[2];
  std::vector<MemoryFigures> mib[2];
  std::vector<double> whole;
  for (int run = 0; run < kRuns; ++run) {
    const WholeBook shown = wholeBook(a);
    const FirstPage floorShown = firstPage(floor);
    ms[0].push_back(shown.firstMs);
    mib[0].push_back(shown.memory);
    whole.push_back(shown.wholeMs);
    ms[1].push_back(floorShown.ms);
    mib[1].push_back(floorShown.memory);
  }
  std::printf(
      "mobi first text: ours %.0f ms, last section in at %.0f ms, %.0f MiB peak until the whole book is in (%.1f MiB "
      "book; runs",
      median(ms[0]), median(whole), medianFigures(mib[0]).peakMib, fs::file_size(book) / 1048576.0);
  for (const MemoryFigures& run : mib[0]) std::printf(" %.0f", run.peakMib);
  std::printf(" MiB); web view floor %.0f ms, %.0f MiB peak\n", median(ms[1]), medianFigures(mib[1]).peakMib);
  printMemory("mobi memory, peak and settled", {{"ours", mib[0]}, {floor.name, mib[1]}});
}

int usage() {
  std::fprintf(stderr, "usage: bench_books epub|pdf|mobi <app> <book> <empty view>\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return usage();
  const std::string mode = argv[1];
  const std::string app = fs::absolute(argv[2]).string();
  const std::string book = fs::absolute(argv[3]).string();
  const std::string emptyView = fs::absolute(argv[4]).string();
  try {
    if (mode == "epub") {
      epub(app, book, emptyView);
    } else if (mode == "pdf") {
      pdf(app, book, emptyView);
    } else if (mode == "mobi") {
      mobi(app, book, emptyView);
    } else {
      return usage();
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_books: %s\n", e.what());
    return 1;
  }
  return 0;
}
