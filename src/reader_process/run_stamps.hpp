// The files a run reads, stamped through descriptors of the run's own: each
// opened as its name leads when the run opens it, stamped there, and
// stamped again once every field is read, through the descriptor and
// through the name. Only a file that was one and the same, unchanged, the
// whole time gets its stamp recorded: a batch resumed later keeps a run's
// rows only where every file it read still bears its stamp.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/descriptor.hpp"
#include "reader_protocol/reader_protocol.hpp"

namespace sohc {

class run_stamps {
 public:
  // Stamps the file `name` as the run is about to open it; a name that
  // cannot be opened so (not there, a named pipe with no writer) is left
  // unstamped, and the run's own open says what is wrong.
  void open(const std::string& name);

  // Every file's stamp into `memory`, in the order they were opened, where
  // each still holds; none at all where one does not.
  void record(reader_memory& memory) const;

 private:
  struct stamped_file {
    std::string name;
    descriptor file;
    std::optional<file_stamp> stamp;
  };
  std::vector<stamped_file> files_;
};

}  // namespace sohc
