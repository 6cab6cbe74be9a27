// GoogleTest's main on a session bus of the test's own. The tests own the name
// org.freedesktop.Notifications; on a desktop the real daemon holds it, and a test must never pop
// up on the keeper's screen, so the executable starts again under dbus-run-session.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr const char* kOnPrivateBus = "QEB_TEST_PRIVATE_SESSION_BUS";

// Listing the tests (ctest's discovery) needs no bus.
bool OnlyLists(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0) {
            return true;
        }
    }
    return false;
}

int RunAgainOnPrivateBus(int argc, char** argv) {
    setenv(kOnPrivateBus, "1", 1);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string config = std::string("--config-file=") + QEB_TEST_SESSION_BUS_CONFIG;
    std::vector<char*> args{const_cast<char*>("dbus-run-session"),
                            const_cast<char*>(config.c_str()), const_cast<char*>("--"),
                            const_cast<char*>(self.c_str())};
    for (int i = 1; i < argc; ++i) {
        args.push_back(argv[i]);
    }
    args.push_back(nullptr);
    execvp(args[0], args.data());
    std::perror("dbus-run-session");
    return 127;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv(kOnPrivateBus) == nullptr && !OnlyLists(argc, argv)) {
        return RunAgainOnPrivateBus(argc, argv);
    }
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    }
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
