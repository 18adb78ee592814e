// The project's one seeded generator: MT19937 with 32-bit outputs, seeded from
// an integer by init_by_array over the integer's 32-bit words (low word first;
// 0 seeds as one zero word), and every draw written here so that the same seed
// gives the same sequence with every compiler and standard library.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace util {

class Random {
public:
    explicit Random(std::uint64_t seed = 0);
    void seed(std::uint64_t seed);

    std::uint32_t next_u32();
    // k random bits (1..32) from one output.
    std::uint32_t getrandbits(int k);
    // Uniform real in [0, 1) with 53 bits from two outputs.
    double random();
    // a + (b - a) * random().
    double uniform(double a, double b);
    // Uniform integer in [0, n) by rejection on the fewest bits that cover n.
    std::uint64_t randbelow(std::uint64_t n);
    // Uniform integer in [lo, hi], both included.
    std::int64_t randint(std::int64_t lo, std::int64_t hi);
    // Uniform integer in [start, stop).
    std::int64_t randrange(std::int64_t start, std::int64_t stop);

    template <class T>
    const T& choice(const std::vector<T>& xs) {
        if (xs.empty()) throw std::invalid_argument("choice from an empty sequence");
        return xs[randbelow(xs.size())];
    }

    // Fisher-Yates from the back: position i (last first) swaps with a draw
    // below i + 1.
    template <class T>
    void shuffle(std::vector<T>& xs) {
        for (std::size_t i = xs.size(); i-- > 1;) {
            std::size_t j = randbelow(i + 1);
            std::swap(xs[i], xs[j]);
        }
    }

    // k distinct positions of [0, n), in selection order: from a shrinking pool
    // while n is at most 21 + 4^ceil(log4(3k)) (21 for k up to 5), else by
    // drawing again on a repeat; the threshold decides the sequence, so it
    // never changes.
    std::vector<std::size_t> sample_indices(std::size_t n, std::size_t k);

    template <class T>
    std::vector<T> sample(const std::vector<T>& population, std::size_t k) {
        std::vector<T> out;
        out.reserve(k);
        for (std::size_t i : sample_indices(population.size(), k)) out.push_back(population[i]);
        return out;
    }

private:
    void init_genrand(std::uint32_t s);
    void init_by_array(const std::vector<std::uint32_t>& key);
    std::array<std::uint32_t, 624> mt_{};
    int mti_ = 625;
};

}  // namespace util
