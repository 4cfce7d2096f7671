/*
 * Parses a JSON document once and hands out light views of the objects in it. A view holds shared
 * ownership of the document, a raw pointer to one object and the path that leads there. The
 * readers look a key up through Find, check its type and assign the output last, so a refused
 * value never leaves it half written. Child and Children make further views that report into the
 * same error list, so a fault deep in the tree also turns ok() false on the root.
 */
#include "platform/engine/DataFile.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#ifndef VZ_SOURCE_DATA_DIR
#define VZ_SOURCE_DATA_DIR "data"
#endif

namespace vz {
using json = nlohmann::json;

namespace {
// Nodes travel as void pointers, which keeps the JSON library out of the header. The cast holds
// because node_ and Find only ever carry null or the address of a json value.
const json* J(const void* p) { return static_cast<const json*>(p); }
}  // namespace

std::filesystem::path DataFile::DataFolder() {
    // A variable that is set but empty counts as unset.
    if (const char* dir = std::getenv("VEDIVOZ_DATA_DIR"); dir && *dir) return dir;
    return VZ_SOURCE_DATA_DIR;
}

DataFile::DataFile() : errors_(std::make_shared<std::vector<std::string>>()) {}
DataFile::~DataFile() = default;
// A copy shares both the document and the error list, so a failure recorded through one shows in
// the other.
DataFile::DataFile(const DataFile&) = default;
DataFile& DataFile::operator=(const DataFile&) = default;

DataFile::DataFile(std::shared_ptr<const void> root, const void* node, std::string file,
                   std::string path, std::shared_ptr<std::vector<std::string>> errors)
    : root_(std::move(root)),
      node_(node),
      file_(std::move(file)),
      path_(std::move(path)),
      errors_(std::move(errors)) {}

DataFile DataFile::Open(const std::string& name) {
    const auto path = DataFolder() / name;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        DataFile d;
        d.file_ = path.string();
        d.errors_->push_back(d.file_ + ": cannot open");
        return d;
    }
    std::stringstream buf;
    buf << in.rdbuf();
    return Parse(buf.str(), path.string());
}

DataFile DataFile::Parse(const std::string& text, const std::string& fileName) {
    // The false turns exceptions off: a syntax error comes back as a discarded value, tested
    // below, instead of being thrown.
    auto doc = std::make_shared<json>(json::parse(text, nullptr, false, /*ignore_comments=*/true));
    auto errors = std::make_shared<std::vector<std::string>>();
    if (doc->is_discarded()) {
        errors->push_back(fileName + ": not valid JSON");
        return DataFile(nullptr, nullptr, fileName, "", errors);
    }
    if (!doc->is_object()) {
        errors->push_back(fileName + ": the top level is not an object");
        return DataFile(nullptr, nullptr, fileName, "", errors);
    }
    // The address stays good after doc goes out of scope, because the shared_ptr handed to the
    // view owns the same json value.
    const void* node = doc.get();
    return DataFile(std::shared_ptr<const void>(doc), node, fileName, "", errors);
}

// Works on a const view because the list sits behind a pointer. path_ already ends in a dot below
// the top level, so "items[2]." and "price" join to "items[2].price".
void DataFile::Fail(const std::string& key, const std::string& what) const {
    errors_->push_back(file_ + ": " + path_ + key + ": " + what);
}

// A view without a node answers as if every key were missing, so reads can be chained through an
// absent object without checks. A key whose value is JSON null is found, and then fails the
// reader's type check.
const void* DataFile::Find(const std::string& key) const {
    if (!node_) return nullptr;
    const json& o = *J(node_);
    const auto it = o.find(key);
    return it == o.end() ? nullptr : &*it;
}

bool DataFile::Has(const std::string& key) const { return Find(key) != nullptr; }

void DataFile::Read(const std::string& key, float& out) const {
    const json* v = J(Find(key));
    if (!v) return;
    // Integers pass too: 3 is read as 3.0f.
    if (!v->is_number()) return Fail(key, "expected a number");
    out = v->get<float>();
}

void DataFile::Read(const std::string& key, int& out) const {
    const json* v = J(Find(key));
    if (!v) return;
    // A number written with a fraction is stored as floating point, so even 3.0 is refused here.
    if (!v->is_number_integer()) return Fail(key, "expected an integer");
    const auto i = v->get<int64_t>();
    if (i < INT32_MIN || i > INT32_MAX) return Fail(key, "integer out of range");
    out = static_cast<int>(i);
}

void DataFile::Read(const std::string& key, bool& out) const {
    const json* v = J(Find(key));
    if (!v) return;
    if (!v->is_boolean()) return Fail(key, "expected true or false");
    out = v->get<bool>();
}

void DataFile::Read(const std::string& key, std::string& out) const {
    const json* v = J(Find(key));
    if (!v) return;
    if (!v->is_string()) return Fail(key, "expected a string");
    out = v->get<std::string>();
}

namespace {
// May fill part of `out` before it meets a bad element, so callers pass a scratch array. The size
// test comes before the first write.
bool Floats(const json& v, size_t n, float* out) {
    if (!v.is_array() || v.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (!v[i].is_number()) return false;
        out[i] = v[i].get<float>();
    }
    return true;
}
}  // namespace

void DataFile::Read(const std::string& key, Vector3& out) const {
    const json* v = J(Find(key));
    if (!v) return;
    float f[3];
    if (!Floats(*v, 3, f)) return Fail(key, "expected [x, y, z]");
    out = {f[0], f[1], f[2]};
}

void DataFile::Read(const std::string& key, Color& out) const {
    const json* v = J(Find(key));
    if (!v) return;
    float f[4] = {0, 0, 0, 1};
    // With three numbers the first call fails on size before writing, so alpha keeps its 1. With
    // four of which one is not a number, the second call fails on size and the error is reported.
    if (!Floats(*v, 4, f) && !Floats(*v, 3, f))
        return Fail(key, "expected [r, g, b] or [r, g, b, a]");
    out = {f[0], f[1], f[2], f[3]};
}

void DataFile::Read(const std::string& key, std::vector<float>& out) const {
    const json* v = J(Find(key));
    if (!v) return;
    if (!v->is_array()) return Fail(key, "expected an array of numbers");
    // Collected aside so that a bad element halfway leaves `out` whole. An empty array is valid
    // and empties `out`.
    std::vector<float> r;
    for (const auto& e : *v) {
        if (!e.is_number()) return Fail(key, "expected an array of numbers");
        r.push_back(e.get<float>());
    }
    out = std::move(r);
}

namespace {

std::string Number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

bool Within(float v, float lo, float hi) { return std::isfinite(v) && v >= lo && v <= hi; }

std::string OutOfRange(const std::string& shown, double lo, double hi) {
    return shown + " is out of range (" + Number(lo) + " to " + Number(hi) + ")";
}

}  // namespace

void DataFile::Read(const std::string& key, float& out, float lo, float hi) const {
    const json* v = J(Find(key));
    if (!v) return;
    if (!v->is_number()) return Fail(key, "expected a number");
    // Judged as read from the file, before the narrowing to float can turn 1e40 into inf.
    const double d = v->get<double>();
    if (!(std::isfinite(d) && d >= lo && d <= hi)) return Fail(key, OutOfRange(Number(d), lo, hi));
    out = static_cast<float>(d);
}

void DataFile::Read(const std::string& key, int& out, int lo, int hi) const {
    int i = out;
    // The list may already hold errors from other keys, so only its growth tells whether the plain
    // read below failed; asking ok() would refuse good values after an unrelated fault. The Find
    // test lets a missing key through without judging the caller's default, which may lie outside
    // the range. The other ranged reads built on a plain read use the same guard.
    const size_t before = errors_->size();
    Read(key, i);
    if (errors_->size() != before || !Find(key)) return;
    if (i < lo || i > hi) return Fail(key, OutOfRange(std::to_string(i), lo, hi));
    out = i;
}

void DataFile::Read(const std::string& key, Vector3& out, float lo, float hi) const {
    Vector3 r = out;
    const size_t before = errors_->size();
    Read(key, r);
    if (errors_->size() != before || !Find(key)) return;
    for (int i = 0; i < 3; ++i)
        if (!Within(r[i], lo, hi)) return Fail(key, OutOfRange(Number(r[i]), lo, hi));
    out = r;
}

void DataFile::Read(const std::string& key, Color& out, float lo, float hi) const {
    Color r = out;
    const size_t before = errors_->size();
    Read(key, r);
    if (errors_->size() != before || !Find(key)) return;
    for (int i = 0; i < 4; ++i)
        if (!Within(r[i], lo, hi)) return Fail(key, OutOfRange(Number(r[i]), lo, hi));
    out = r;
}

void DataFile::Read(const std::string& key, std::string& out, size_t minChars,
                    size_t maxChars) const {
    std::string r = out;
    const size_t before = errors_->size();
    Read(key, r);
    if (errors_->size() != before || !Find(key)) return;
    size_t chars = 0;
    // Counts the bytes that do not continue a UTF-8 sequence (continuation bytes look like
    // 10xxxxxx). For "é", stored as C3 A9, C3 masks to C0 and counts, A9 masks to 80 and does not:
    // one character.
    for (unsigned char c : r) chars += (c & 0xc0) != 0x80;
    if (chars < minChars || chars > maxChars)
        return Fail(key, std::to_string(chars) + " characters, expected " +
                             std::to_string(minChars) + " to " + std::to_string(maxChars));
    out = std::move(r);
}

// A missing key gives a view without a node and no error, so optional sections need no test. The
// path is extended even then, so a Fail called on that view still names the full key.
DataFile DataFile::Child(const std::string& key) const {
    const json* v = J(Find(key));
    if (!v) return DataFile(root_, nullptr, file_, path_ + key + ".", errors_);
    if (!v->is_object()) {
        Fail(key, "expected an object");
        return DataFile(root_, nullptr, file_, path_ + key + ".", errors_);
    }
    return DataFile(root_, v, file_, path_ + key + ".", errors_);
}

std::vector<DataFile> DataFile::Children(const std::string& key) const {
    std::vector<DataFile> out;
    const json* v = J(Find(key));
    if (!v) return out;
    if (!v->is_array()) {
        Fail(key, "expected an array");
        return out;
    }
    for (size_t i = 0; i < v->size(); ++i) {
        const json& e = (*v)[i];
        // The index is the one in the file, while bad entries are skipped, so positions in the
        // result can differ: for [{}, 5, {}] the second view returned is labelled [2].
        const std::string p = path_ + key + "[" + std::to_string(i) + "]";
        if (!e.is_object()) {
            // Written directly because Fail would build the path from a key, and p is already
            // complete.
            errors_->push_back(file_ + ": " + p + ": expected an object");
            continue;
        }
        out.push_back(DataFile(root_, &e, file_, p + ".", errors_));
    }
    return out;
}

}  // namespace vz
