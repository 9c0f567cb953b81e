// Which files a reader may open, as rules the kernel enforces (Landlock,
// Linux 5.13 and later): its datasets and the libraries' own files; every
// other file, procfs and the system's configuration among them, stays
// closed to it, also if a library's memory bug lets a hostile file take
// the reader over. Where the kernel has no Landlock there are no rules and
// the reader's other bounds hold alone.
#pragma once

#include <span>
#include <string>

#include "common/descriptor.hpp"

namespace sohc {

class file_rules {
 public:
  // Rules that let a reader read `files` (each named relative to the
  // working directory, following symbolic links; one that is not there
  // gets no rule) and nothing else; empty where the kernel has no Landlock
  // or the rules cannot be made. Each file is matched as it is now: one
  // replaced later is another file.
  static file_rules for_files(std::span<const std::string> files);
  // Whatever it holds, no rules.
  static file_rules none() { return file_rules(descriptor()); }

  // The rules as the kernel holds them (a Landlock ruleset), or
  // descriptor::none.
  int get() const { return ruleset_.get(); }

 private:
  explicit file_rules(descriptor ruleset) : ruleset_(std::move(ruleset)) {}
  descriptor ruleset_;
};

// In the reader: lets it also read every file beneath `directory` and list
// the directories there. False when the rule cannot be added.
bool allow_reading_beneath(int ruleset, const char* directory);

// In the reader: enforces the rules on this process for good. Needs the
// no-new-privileges bit. 0, or the error number of the failure.
int enforce_file_rules(int ruleset);

}  // namespace sohc
