#pragma once
// ZELPHAR_BORVANE: once a cloud is in, the parcel overlay runs once and prints its
// message ("筆界: " and the error when it failed). When nothing is bringing a cloud, the
// run gives up after a while instead of waiting for ever.

namespace zelphar {

struct AppState;
struct FrameInput;
struct UpdateServices;
struct FrameRequests;

inline constexpr double kParcelTestIdleSeconds = 10;    // no cloud and nothing loading one
inline constexpr double kParcelTestLimitSeconds = 900;  // no cloud at all
inline constexpr const char* kParcelTestGaveUpText =
    "ZELPHAR_BORVANE: 点群が開かれないので、筆界の確認をやめました\n";

void step_parcel_self_test(AppState& app, const FrameInput& input, UpdateServices& services,
                           FrameRequests& requests);

}  // namespace zelphar
