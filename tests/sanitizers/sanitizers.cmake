# Options of the sanitizer runtimes for every test, when the build has them.
# Any report from the program's own code fails the test; lsan.supp names the
# library frames whose leaks are not ours.
option(HINTOR_SANITIZE_FULL_STACKS
  "Unwind every allocation fully, so that leak reports show every frame (several times slower)" OFF)
if(HINTOR_SANITIZE)
  # The fast unwinder stops at the first library built without frame
  # pointers, so a leak through g_malloc shows only that frame, GLib's own
  # leaks and ours alike, and fails the test; scripts/test.sh then judges
  # the tests that failed only on a leak again with whole stacks.
  if(HINTOR_SANITIZE_FULL_STACKS)
    set(hintor_unwind fast_unwind_on_malloc=0)
  else()
    set(hintor_unwind fast_unwind_on_malloc=1)
  endif()
  set(HINTOR_SANITIZER_ENV
    "ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1:halt_on_error=1:${hintor_unwind}"
    "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=${CMAKE_CURRENT_LIST_DIR}/ubsan.supp"
    # Slices are plain malloc memory, so that the sanitizer sees every block
    # GLib allocates for us; freed memory is cleared so that stale pointers
    # in it keep no leak alive.
    "G_SLICE=always-malloc"
    "G_DEBUG=gc-friendly")
  # Tests that drive libraries which leak on every run through g_malloc
  # (GTK's print dialog and its backends, the accessibility bridge): the fast
  # unwinder would fail them every time, so they unwind fully from the start
  # and are judged once.
  set(hintor_full_stack_tests test_accessibility test_context_menu test_print)
  get_property(hintor_sanitized_tests DIRECTORY PROPERTY TESTS)
  foreach(test ${hintor_sanitized_tests})
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT ${HINTOR_SANITIZER_ENV})
    if(test IN_LIST hintor_full_stack_tests AND NOT HINTOR_SANITIZE_FULL_STACKS)
      string(REPLACE fast_unwind_on_malloc=1 fast_unwind_on_malloc=0 full "${HINTOR_SANITIZER_ENV}")
      set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT ${full})
    endif()
  endforeach()
endif()
# ThreadSanitizer: any report fails the test. GTK and WebKit are not
# TSan-clean (their threads meet through GLib's own locks, which the checker
# cannot see), so scripts/test.sh runs only the tests of the layers without
# them, and of those tests only the cases that open no window
# (HINTOR_TSAN_TESTS below); tsan.supp names library frames only.
if(HINTOR_TSAN)
  set(HINTOR_TSAN_ENV
    "TSAN_OPTIONS=halt_on_error=1:exitcode=66:die_after_fork=0:second_deadlock_stack=1:history_size=4:suppressions=${CMAKE_CURRENT_LIST_DIR}/tsan.supp"
    "G_SLICE=always-malloc")
  get_property(hintor_tsan_tests DIRECTORY PROPERTY TESTS)
  foreach(test ${hintor_tsan_tests})
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT ${HINTOR_TSAN_ENV})
  endforeach()
  # The cases of a mixed test that drive a window stay out.
  set_property(TEST test_info APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-InfoWindow.*:InfoCommandLine.*")
  # So do the cases that index in a forked child: the checker cannot follow
  # threads started after a multi-threaded fork (glibc gives the child's new
  # thread the stack, and so the id, of a parent's thread that it still
  # counts as running). The same indexer runs in-process in the other cases.
  set_property(TEST test_fulltext APPEND PROPERTY ENVIRONMENT
    "GTEST_FILTER=-FulltextIndexer.AKilledWriterLosesNothingCommitted:FulltextFaults.AnUnwritableCacheIsReportedOnce:FulltextFaults.AFullDiskLeavesSearchUnavailableAndLosesNothing")
endif()
# The tests of the engine layers (docbase, man, symbols, fulltext, info) and
# of the worker layer: label tsan, built together by the target tsan_tests.
# test_man_render stays out: each of its pages is a GTask run in GLib's
# thread pool, whose hand-off of the task and its data the checker cannot
# see, so it reports the task's own data freed after the thread read it.
if(HINTOR_TSAN)
  set(HINTOR_TSAN_TESTS test_worker test_docbase test_fulltext test_symbols test_info test_man_names
    test_man_source)
  add_custom_target(tsan_tests DEPENDS ${HINTOR_TSAN_TESTS})
  set_tests_properties(${HINTOR_TSAN_TESTS} PROPERTIES LABELS tsan)
endif()
