// Every link of the file is visited, recursively through the groups that
// hard links reach (each group once, whatever links lead to it): the kind
// of each link, and the storage of each dataset a hard link names. Soft
// links name places inside the file and are left alone; nothing is read
// through a link that could leave it.
#include "dataset/hdf5_other_files.hpp"

#include <hdf5.h>

namespace sohc {
namespace {

// An HDF5 identifier closed when its owner ends.
class hdf5_handle {
 public:
  hdf5_handle(hid_t id, herr_t (*close)(hid_t)) : id_(id), close_(close) {}
  hdf5_handle(const hdf5_handle&) = delete;
  hdf5_handle& operator=(const hdf5_handle&) = delete;
  ~hdf5_handle() {
    if (id_ >= 0) close_(id_);
  }
  hid_t get() const { return id_; }
  bool valid() const { return id_ >= 0; }

 private:
  hid_t id_;
  herr_t (*close_)(hid_t);
};

bool storage_lies_elsewhere(hid_t dataset) {
  const hdf5_handle creation(H5Dget_create_plist(dataset), H5Pclose);
  if (!creation.valid()) return false;
  return H5Pget_layout(creation.get()) == H5D_VIRTUAL || H5Pget_external_count(creation.get()) > 0;
}

constexpr herr_t go_on = 0;
constexpr herr_t stop = 1;

herr_t look_at_link(hid_t group, const char* name, const H5L_info_t* link, void* found) {
  bool& names_other_files = *static_cast<bool*>(found);
  if (link->type == H5L_TYPE_EXTERNAL || link->type >= H5L_TYPE_UD_MIN) {
    names_other_files = true;
    return stop;
  }
  if (link->type != H5L_TYPE_HARD) return go_on;
  const hdf5_handle object(H5Oopen(group, name, H5P_DEFAULT), H5Oclose);
  if (object.valid() && H5Iget_type(object.get()) == H5I_DATASET &&
      storage_lies_elsewhere(object.get())) {
    names_other_files = true;
    return stop;
  }
  return go_on;
}

}  // namespace

bool hdf5_names_other_files(const char* path) {
  // The library's error stack is not the user's business: the run says
  // what failed in its own line.
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
  const hdf5_handle file(H5Fopen(path, H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose);
  if (!file.valid()) return false;
  bool names_other_files = false;
  H5Lvisit(file.get(), H5_INDEX_NAME, H5_ITER_NATIVE, look_at_link, &names_other_files);
  return names_other_files;
}

}  // namespace sohc
