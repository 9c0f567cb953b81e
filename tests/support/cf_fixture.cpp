#include "cf_fixture.hpp"

#include <map>
#include <stdexcept>

namespace sohc::testing {
namespace {

void check(int status, const std::string& what) {
  if (status != NC_NOERR) throw std::runtime_error(what + ": " + nc_strerror(status));
}

void put_attribute(int ncid, int var_id, const cf_attribute& attribute) {
  if (attribute.type == NC_CHAR) {
    check(nc_put_att_text(ncid, var_id, attribute.name.c_str(), attribute.text.size(),
                          attribute.text.data()),
          attribute.name);
    return;
  }
  if (attribute.type == NC_STRING) {
    const char* text = attribute.text.c_str();
    check(nc_put_att_string(ncid, var_id, attribute.name.c_str(), 1, &text), attribute.name);
    return;
  }
  check(nc_put_att_double(ncid, var_id, attribute.name.c_str(), attribute.type,
                          attribute.values.size(), attribute.values.data()),
        attribute.name);
}

int create_mode_of(file_format format) {
  switch (format) {
    case file_format::classic:
      return 0;
    case file_format::offset64:
      return NC_64BIT_OFFSET;
    case file_format::cdf5:
      return NC_64BIT_DATA;
    // The remaining formats all become plain NC_NETCDF4: nothing here sets compression, contiguous
    // storage or the classic model.
    default:
      return NC_NETCDF4;
  }
}

}  // namespace

void write_cf_dataset(const std::filesystem::path& path,
                      const std::vector<cf_dimension>& dimensions,
                      const std::vector<cf_variable>& variables, file_format format) {
  int ncid = 0;
  check(nc_create(path.c_str(), NC_CLOBBER | create_mode_of(format), &ncid),
        "create " + path.string());
  std::map<std::string, int> dimension_ids;
  for (const cf_dimension& dimension : dimensions) {
    int id = 0;
    check(nc_def_dim(ncid, dimension.name.c_str(), dimension.length, &id), dimension.name);
    dimension_ids[dimension.name] = id;
  }
  std::vector<int> ids;
  std::vector<std::size_t> counts;
  for (const cf_variable& variable : variables) {
    std::vector<int> dims;
    // Starting at 1 gives a variable without dimensions its single value; dimensions of 2, 3 and 4
    // give 24.
    std::size_t count = 1;
    for (const std::string& name : variable.dimensions) {
      // Throws when the variable names a dimension that was not declared.
      dims.push_back(dimension_ids.at(name));
      for (const cf_dimension& dimension : dimensions) {
        if (dimension.name == name) count *= dimension.length;
      }
    }
    int var_id = 0;
    check(nc_def_var(ncid, variable.name.c_str(), variable.type, static_cast<int>(dims.size()),
                     dims.data(), &var_id),
          variable.name);
    for (const cf_attribute& attribute : variable.attributes)
      put_attribute(ncid, var_id, attribute);
    // `ids` and `counts` stay parallel to `variables`, so the writing pass can index all three
    // alike.
    ids.push_back(var_id);
    counts.push_back(count);
  }
  // The classic formats accept no data until define mode has ended.
  check(nc_enddef(ncid), "enddef");
  for (std::size_t v = 0; v < variables.size(); ++v) {
    std::vector<double> values(counts[v]);
    for (std::size_t k = 0; k < values.size(); ++k) values[k] = variables[v].value(k);
    check(nc_put_var_double(ncid, ids[v], values.data()), "write " + variables[v].name);
  }
  check(nc_close(ncid), "close");
}

cf_variable latitude_coordinate(const std::string& name, double first, double step) {
  // The function copies `first` and `step`, as it is called after this one has returned. With 10
  // and -0.5 it gives 10, 9.5, 9.
  return {.name = name,
          .type = NC_DOUBLE,
          .dimensions = {name},
          .attributes = {text_attribute("units", "degrees_north")},
          .value = [=](std::size_t k) { return first + step * static_cast<double>(k); }};
}

cf_variable longitude_coordinate(const std::string& name, double first, double step) {
  return {.name = name,
          .type = NC_DOUBLE,
          .dimensions = {name},
          .attributes = {text_attribute("units", "degrees_east")},
          .value = [=](std::size_t k) { return first + step * static_cast<double>(k); }};
}

cf_variable grid_coordinate(const std::string& name, const std::vector<std::string>& dimensions,
                            std::size_t columns, const std::string& units,
                            std::function<double(std::size_t, std::size_t)> value, nc_type type) {
  return {.name = name,
          .type = type,
          .dimensions = dimensions,
          .attributes = {text_attribute("units", units)},
          .value = [=, value = std::move(value)](std::size_t k) {
            return value(k / columns, k % columns);
          }};
}

cf_variable time_coordinate(double first) {
  return {.name = "time",
          .type = NC_DOUBLE,
          .dimensions = {"time"},
          .attributes = {text_attribute("units", "days since 2000-01-01"),
                         text_attribute("calendar", "standard")},
          .value = [=](std::size_t k) { return first + 30.0 * static_cast<double>(k); }};
}

cf_attribute text_attribute(const std::string& name, const std::string& text) {
  return {.name = name, .type = NC_CHAR, .values = {}, .text = text};
}

}  // namespace sohc::testing
