// Vectors and rotations as byte fields: x, y, z (then w for a rotation), little-endian floats.
#pragma once

#include "common/ByteWriter.h"
#include "platform/engine/Math.h"

namespace vz {

inline void WriteVector3(ByteWriter& w, const Vector3& v) {
    w.F32(v.x);
    w.F32(v.y);
    w.F32(v.z);
}

inline void WriteQuaternion(ByteWriter& w, const Quaternion& q) {
    WriteVector3(w, {q.x, q.y, q.z});
    w.F32(q.w);
}

}  // namespace vz
