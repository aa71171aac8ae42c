#include "framework/PassTargets.h"

namespace fx {

gl::Ensured PassTargets::ensure(Resource resource, Size size) {
    const ResourceRecord& record = describe(resource);
    const GLenum format = static_cast<GLenum>(record.format);
    gl::Ensured ensured = gl::Ensured::Failed;
    switch (record.kind) {
        case TargetKind::Pair:
            ensured = mPairs[index(resource)].ensure(size, format, record.cleared);
            break;
        case TargetKind::Single:
            ensured = mGroups[index(resource)].ensure(size, format, record.cleared, 1);
            break;
        case TargetKind::LowPass:
            ensured = mGroups[index(resource)].ensure(size, format, record.cleared, 2);
            break;
        case TargetKind::None:
        case TargetKind::Own:
            break;
    }
    if (ensured != gl::Ensured::Unchanged) ++mGenerations[index(resource)];
    return ensured;
}

bool PassTargets::ready(Resource resource) const {
    return describe(resource).kind == TargetKind::Pair ? mPairs[index(resource)].ready()
                                                       : mGroups[index(resource)].ready();
}

void PassTargets::release(Resource resource) {
    mPairs[index(resource)].release();
    mGroups[index(resource)].release();
    ++mGenerations[index(resource)];
}

void PassTargets::releaseAll() {
    for (gl::PingPongPair& pair : mPairs) pair.release();
    for (gl::TargetGroup<2>& group : mGroups) group.release();
    for (unsigned& generation : mGenerations) ++generation;
}

const gl::RenderTarget& PassTargets::writeTarget(Resource resource) const {
    if (describe(resource).kind == TargetKind::Pair) return mPairs[index(resource)].writeTarget();
    return mGroups[index(resource)][0];
}

const gl::RenderTarget& PassTargets::current(Resource resource) const {
    if (describe(resource).kind == TargetKind::Pair) return mPairs[index(resource)].newest();
    return mGroups[index(resource)][0];
}

}  // namespace fx
