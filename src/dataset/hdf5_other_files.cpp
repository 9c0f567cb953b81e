// Every link of the file is visited, group by group through the groups
// that hard links reach (each object once, by its address, whatever links
// lead to it): the kind of each link, and the storage of each dataset a
// hard link names. Each object is opened by its one link name from its
// open parent group, and groups wait on a list rather than on the call
// stack: a walk that opened each object by its path from the root would
// cost the square of the depth, and recursion would bound the depth by
// the stack. Soft links name places inside the file and are left alone;
// nothing is read through a link that could leave it.
#include "dataset/hdf5_other_files.hpp"

#include <hdf5.h>

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <utility>
#include <vector>

namespace sohc {
namespace {

// An HDF5 identifier closed when its owner ends.
class hdf5_handle {
 public:
  hdf5_handle(hid_t id, herr_t (*close)(hid_t)) : id_(id), close_(close) {}
  hdf5_handle(hdf5_handle&& other) noexcept
      : id_(std::exchange(other.id_, H5I_INVALID_HID)), close_(other.close_) {}
  hdf5_handle(const hdf5_handle&) = delete;
  hdf5_handle& operator=(const hdf5_handle&) = delete;
  hdf5_handle& operator=(hdf5_handle&&) = delete;
  ~hdf5_handle() {
    if (id_ >= 0) close_(id_);
  }
  hid_t get() const { return id_; }
  bool valid() const { return id_ >= 0; }

 private:
  hid_t id_;
  herr_t (*close_)(hid_t);
};

// A group opened and not yet looked into.
struct pending_group {
  hdf5_handle group;
  std::size_t depth;
};

struct walk {
  std::vector<pending_group> pending;
  std::unordered_set<haddr_t> seen;
  std::size_t depth = 0;  // of the group whose links are being looked at
  hdf5_survey survey;
};

constexpr herr_t go_on = 0;
constexpr herr_t stop = 1;

herr_t refuse(walk& state, hdf5_verdict verdict) {
  state.survey.verdict = verdict;
  return stop;
}

hdf5_handle open_member(hid_t group, const char* name, hdf5_survey& survey) {
  ++survey.objects_opened;
  survey.links_resolved +=
      1 + static_cast<std::size_t>(std::count(name, name + std::strlen(name), '/'));
  return {H5Oopen(group, name, H5P_DEFAULT), H5Oclose};
}

bool storage_lies_elsewhere(hid_t dataset) {
  const hdf5_handle creation(H5Dget_create_plist(dataset), H5Pclose);
  if (!creation.valid()) return false;
  return H5Pget_layout(creation.get()) == H5D_VIRTUAL || H5Pget_external_count(creation.get()) > 0;
}

herr_t look_at_link(hid_t group, const char* name, const H5L_info_t* link, void* data) {
  walk& state = *static_cast<walk*>(data);
  if (link->type == H5L_TYPE_EXTERNAL || link->type >= H5L_TYPE_UD_MIN) {
    return refuse(state, hdf5_verdict::names_other_files);
  }
  if (link->type != H5L_TYPE_HARD || !state.seen.insert(link->u.address).second) return go_on;
  hdf5_handle object = open_member(group, name, state.survey);
  if (!object.valid()) return go_on;
  switch (H5Iget_type(object.get())) {
    case H5I_DATASET:
      if (storage_lies_elsewhere(object.get())) {
        return refuse(state, hdf5_verdict::names_other_files);
      }
      break;
    case H5I_GROUP:
      if (state.depth + 1 > deepest_group_depth) {
        return refuse(state, hdf5_verdict::nested_too_deep);
      }
      state.pending.push_back({.group = std::move(object), .depth = state.depth + 1});
      break;
    default:
      break;
  }
  return go_on;
}

// A group whose links cannot all be listed is looked at as far as they
// can be, and the walk goes on with the other groups.
void look_into(const pending_group& next, walk& state) {
  state.depth = next.depth;
  hsize_t next_link = 0;
  H5Literate(next.group.get(), H5_INDEX_NAME, H5_ITER_NATIVE, &next_link, look_at_link, &state);
}

}  // namespace

hdf5_survey survey_hdf5_file(const char* path) {
  // The library's error stack is not the user's business: the run says
  // what failed in its own line.
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
  const hdf5_handle file(H5Fopen(path, H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose);
  if (!file.valid()) return {};
  walk state;
  // A hard link back to the root leads nowhere new.
  H5O_info_t root{};
  if (H5Oget_info2(file.get(), &root, H5O_INFO_BASIC) >= 0) state.seen.insert(root.addr);
  state.pending.push_back(
      {.group = hdf5_handle(H5Gopen2(file.get(), "/", H5P_DEFAULT), H5Gclose), .depth = 0});
  while (state.survey.verdict == hdf5_verdict::sound && !state.pending.empty()) {
    const pending_group next = std::move(state.pending.back());
    state.pending.pop_back();
    look_into(next, state);
  }
  return state.survey;
}

}  // namespace sohc
