/*
 * Turns the lines of a mouse script into MouseEvents, one at a time and one ahead. Bytes flow from
 * a ScriptSource (a string or a FILE) into the reader's buffer; read_line() cuts a line out of it,
 * and advance() checks that line and leaves either an event in next_, an error, or neither at the
 * end. open_input_script() runs a regular file through one reader as a check, then rewinds it for
 * a second reader, which the caller gets. parse_input_script() drains a reader into a vector, and
 * the two format functions write lines that advance() can read back.
 */
#include "run/input_script.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "text/byte_order_mark.h"
#include "text/whole_number.h"
#include "text/words.h"

namespace host {
namespace {

// The words of a line, split at white space as a stream's >> splits them.
std::vector<std::string> split_words(const std::string& line) {
  constexpr const char* kSpace = " \t\n\v\f\r";
  std::vector<std::string> words;
  for (std::size_t at = line.find_first_not_of(kSpace); at != std::string::npos;) {
    // The last word has no space after it, so npos is brought down to the line's length. No word
    // is ever empty, which is what lets advance() look at words[0][0].
    const std::size_t end = std::min(line.find_first_of(kSpace, at), line.size());
    words.push_back(line.substr(at, end - at));
    at = line.find_first_not_of(kSpace, end);
  }
  return words;
}

class TextSource : public ScriptSource {
 public:
  TextSource(std::string text, std::size_t chunk) : text_(std::move(text)), chunk_(chunk) {}
  std::size_t read(char* into, std::size_t size, std::string&) override {
    // The smallest of three limits: the caller's room, the chunk and what is left. Once at_
    // reaches the end this is 0, which the reader takes as the end of the script.
    const std::size_t n = std::min({size, chunk_, text_.size() - at_});
    text_.copy(into, n, at_);
    at_ += n;
    return n;
  }

 private:
  std::string text_;
  std::size_t chunk_;
  std::size_t at_ = 0;
};

std::string too_long(const std::string& path) {
  return tr("input script %1 is longer than %2 MiB",
            {path, std::to_string(kLongestInputScript >> 20)});
}

using File = std::shared_ptr<std::FILE>;

// A script file, refused once it passes kLongestInputScript (a device without end).
class FileSource : public ScriptSource {
 public:
  FileSource(File file, std::string path) : file_(std::move(file)), path_(std::move(path)) {}
  std::size_t read(char* into, std::size_t size, std::string& failure) override {
    const std::size_t got = std::fread(into, 1, size, file_.get());
    // Bytes that arrive before an error are handed on first; the stream's error flag stays set, so
    // a later empty read reports it rather than passing for the end.
    if (got == 0 && std::ferror(file_.get())) {
      failure = tr("cannot read input script %1: %2", {path_, std::strerror(errno)});
      return 0;
    }
    total_ += got;
    // Counts what was really read, so it also bounds a pipe, whose size cannot be asked. The bytes
    // that cross the limit are dropped; exactly kLongestInputScript bytes still pass.
    if (total_ > kLongestInputScript) {
      failure = too_long(path_);
      return 0;
    }
    return got;
  }

 private:
  File file_;
  std::string path_;
  std::size_t total_ = 0;
};

}  // namespace

std::unique_ptr<ScriptSource> text_source(std::string text, std::size_t chunk) {
  // A chunk of 0 would make the first read return 0 and the text look empty, so it is raised to 1.
  return std::make_unique<TextSource>(std::move(text), std::max<std::size_t>(chunk, 1));
}

InputScriptReader::InputScriptReader(std::unique_ptr<ScriptSource> source, std::string name)
    : source_(std::move(source)), name_(std::move(name)) {
  advance();
}

void InputScriptReader::fail(const std::string& what) {
  error_ = name_ + ":" + std::to_string(line_number_) + ": " + what;
}

// Gathers one line, without its newline, across as many reads as it takes. Bytes past kLongestLine
// are passed over but not stored, so an endless line costs no more memory than a full one.
bool InputScriptReader::read_line() {
  line_.clear();
  line_cut_ = false;
  for (;;) {
    const auto newline = buffer_.find('\n', taken_);
    const std::size_t end = newline == std::string::npos ? buffer_.size() : newline;
    const std::size_t room = kLongestLine - std::min(kLongestLine, line_.size());
    if (end - taken_ > room) line_cut_ = true;
    line_.append(buffer_, taken_, std::min(end - taken_, room));
    if (newline != std::string::npos) {
      taken_ = newline + 1;
      ++line_number_;
      return true;
    }
    buffer_.clear();
    taken_ = 0;
    if (source_done_) break;
    char chunk[1 << 16];
    std::string failure;
    const std::size_t got = source_->read(chunk, sizeof chunk, failure);
    if (!failure.empty()) {
      // Set directly and not through fail(): the source's message names the file, and no line is
      // at fault.
      error_ = failure;
      return false;
    }
    if (got == 0) source_done_ = true;
    buffer_.assign(chunk, got);
  }
  if (line_.empty() && !line_cut_) return false;  // the end, after a last newline
  // A last line without a newline still counts as a line; only an empty remainder is the end.
  ++line_number_;
  return true;
}

void InputScriptReader::advance() {
  // Cleared first, so that every return but the one with an event leaves next() null. Calling
  // again after the end or an error does no harm.
  has_next_ = false;
  while (!failed() && read_line()) {
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    if (line_number_ == 1) line_ = without_byte_order_mark(line_);
    const auto words = split_words(line_);
    // Tested before line_cut_, so that a comment may be of any length. The length test in turn
    // comes before the one for blank lines: an overlong line that starts with 4096 spaces is
    // refused, not skipped.
    if (!words.empty() && words[0][0] == '#') continue;
    if (line_cut_) {
      return fail(tr("the line is longer than %1 bytes", {std::to_string(kLongestLine)}));
    }
    if (words.empty()) continue;
    if (words[0] == "time") {
      // seen_item_ is set by a time line as well as by an event, so a second time line is refused
      // too.
      if (seen_item_) return fail(tr("'time' must be the first item"));
      const auto seconds = words.size() == 2 ? parse_calendar_time(words[1]) : std::nullopt;
      if (!seconds) {
        return fail(tr("expected 'time SECONDS' with %1", {calendar_time_range()}));
      }
      time_ = *seconds;
      seen_item_ = true;
      continue;
    }
    if (words.size() != 4) {
      return fail(tr("expected 'V DX DY BUTTONS', got %1 fields", {std::to_string(words.size())}));
    }
    const auto v = parse_whole_number(words[0], Sign::kAllowed);
    const auto dx = parse_whole_number(words[1], Sign::kAllowed);
    const auto dy = parse_whole_number(words[2], Sign::kAllowed);
    const auto buttons = parse_whole_number(words[3], Sign::kAllowed);
    if (!v || *v < 0) return fail(tr("vblank '%1' is not a whole number >= 0", {words[0]}));
    if (!dx) return fail(tr("DX '%1' is not an integer", {words[1]}));
    if (!dy) return fail(tr("DY '%1' is not an integer", {words[2]}));
    if (!buttons || *buttons < 0 || *buttons > 3) {
      return fail(tr("BUTTONS '%1' is not 0, 1, 2 or 3", {words[3]}));
    }
    const auto vblank = static_cast<std::uint64_t>(*v);
    // Equal vblanks are accepted. After a time line alone next_.vblank is still 0, so the first
    // event passes whatever its vblank.
    if (seen_item_ && vblank < next_.vblank) {
      return fail(tr("vblank %1 is before the previous line's %2",
                     {words[0], std::to_string(next_.vblank)}));
    }
    seen_item_ = true;
    next_ = {vblank, *dx, *dy, static_cast<std::uint8_t>(*buttons)};
    has_next_ = true;
    return;
  }
}

std::optional<InputScript> parse_input_script(const std::string& text, const std::string& name,
                                              std::string& error) {
  InputScriptReader reader(text_source(text), name);
  InputScript script;
  // Known already: the constructor has read past any time line to the first event.
  script.time = reader.time();
  for (; reader.next(); reader.advance()) script.events.push_back(*reader.next());
  if (reader.failed()) {
    error = reader.error();
    return std::nullopt;
  }
  return script;
}

std::string format_time_line(long time) { return "time " + std::to_string(time) + "\n"; }

std::string format_event_line(const MouseEvent& event) {
  // to_string takes the uint8_t as an int, so buttons come out as a digit, not a character: {120,
  // -3, 0, 1} gives "120 -3 0 1".
  return std::to_string(event.vblank) + " " + std::to_string(event.dx) + " " +
         std::to_string(event.dy) + " " + std::to_string(event.buttons) + "\n";
}

std::unique_ptr<InputScriptReader> open_input_script(const std::string& path, std::string& error) {
  std::FILE* opened = std::fopen(path.c_str(), "rb");
  if (!opened) {
    error = tr("cannot read input script %1: %2", {path, std::strerror(errno)});
    return nullptr;
  }
  // Shared, because both sources below read the same stream; it is closed when the last owner
  // goes.
  const File in(opened, std::fclose);
  // A directory opens for reading; a file's size is known at once, a pipe's or a device's
  // only once it is read.
  struct stat status {};
  const bool known = fstat(fileno(in.get()), &status) == 0;
  if (known && S_ISDIR(status.st_mode)) {
    error = tr("cannot read input script %1: %2", {path, std::strerror(EISDIR)});
    return nullptr;
  }
  const bool regular = known && S_ISREG(status.st_mode);
  if (regular && static_cast<std::uintmax_t>(status.st_size) > kLongestInputScript) {
    error = too_long(path);

    return nullptr;
  }
  if (regular) {  // read through, then from the start again for the run
    InputScriptReader whole(std::make_unique<FileSource>(in, path), path);
    while (whole.next()) whole.advance();
    if (whole.failed()) {
      error = whole.error();
      return nullptr;
    }
    // Also clears the end-of-file mark the first pass left. The second FileSource counts its bytes
    // from 0 again.
    std::rewind(in.get());
  }
  auto reader = std::make_unique<InputScriptReader>(std::make_unique<FileSource>(in, path), path);
  if (reader->failed()) {
    error = reader->error();
    return nullptr;
  }
  return reader;
}

}  // namespace host
