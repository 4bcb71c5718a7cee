// The native function the external-call benchmark calls: (double, double) ->
// double, doing as little as a function can.
extern "C" double bench_add(double a, double b)
{
    return a + b;
}
