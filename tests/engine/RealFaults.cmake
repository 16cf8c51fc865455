# Recovery passes through libBrevik.so against real kernel failures: faultfs for EIO, small and
# read-only tmpfs mounts, a second process holding the source. Included by CMakeLists.txt here.
add_executable(RealFaultsTest RealFaultsTest.cpp)
target_link_libraries(RealFaultsTest PRIVATE Brevik TestSupport GTest::gtest_main)
# A pass that never ends is a failure, not a wait: give each test a limit.
gtest_discover_tests(RealFaultsTest DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)

# Recovery passes from a loop block device backed by faultfs: a disk that fails like a real one.
add_executable(FailingDiskTest FailingDiskTest.cpp)
target_link_libraries(FailingDiskTest PRIVATE EngineTestUtil Brevik GTest::gtest_main)
gtest_discover_tests(FailingDiskTest DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)

# The rescue interface: maps, resuming, stopping.
add_executable(RescueTest RescueTest.cpp)
target_link_libraries(RescueTest PRIVATE EngineTestUtil BrevikInternal DatafileBuilder GTest::gtest_main)
gtest_discover_tests(RescueTest DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)

# The rescue interface from a caller written in C.
add_executable(RescueInterfaceTest RescueInterfaceTest.cpp CallerInC.c)
target_link_libraries(RescueInterfaceTest PRIVATE Brevik TestSupport GTest::gtest_main)
target_compile_definitions(RescueInterfaceTest PRIVATE PROJECT_VERSION_TEXT="${PROJECT_VERSION}")
gtest_discover_tests(RescueInterfaceTest DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
