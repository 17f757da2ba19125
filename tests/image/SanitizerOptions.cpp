// The tests ask for blocks no machine has, to see the failure reported as a status; under
// AddressSanitizer such a request must return null as it does without it, not end the program.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}
