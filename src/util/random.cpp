/*
 * Implements the MT19937 generator and the draws built on it. Seeding splits the integer into
 * words and mixes them into the state array; next_u32 hands the state out word by word and renews
 * the whole block when it runs out. The other draws take their bits from next_u32, so the number
 * and order of calls fix the sequence: one extra or missing draw shifts everything after it.
 */
#include "util/random.h"

#include <cmath>
#include <set>

namespace util {

namespace {
constexpr int N = 624;
constexpr int M = 397;
constexpr std::uint32_t MATRIX_A = 0x9908b0dfU;
constexpr std::uint32_t UPPER = 0x80000000U;
constexpr std::uint32_t LOWER = 0x7fffffffU;
}  // namespace

Random::Random(std::uint64_t s) { seed(s); }

void Random::init_genrand(std::uint32_t s) {
    mt_[0] = s;
    for (int i = 1; i < N; ++i) {
        mt_[i] = 1812433253U * (mt_[i - 1] ^ (mt_[i - 1] >> 30)) + static_cast<std::uint32_t>(i);
    }
    // Marks the block as used up, so the next next_u32 renews it before handing out a word.
    mti_ = N;
}

// key must not be empty, since key[0] is read at once; seed pushes at least one word, even for 0.
void Random::init_by_array(const std::vector<std::uint32_t>& key) {
    init_genrand(19650218U);
    int i = 1;
    std::size_t j = 0;
    int k = N > static_cast<int>(key.size()) ? N : static_cast<int>(key.size());
    for (; k; --k) {
        mt_[i] = (mt_[i] ^ ((mt_[i - 1] ^ (mt_[i - 1] >> 30)) * 1664525U)) + key[j] + static_cast<std::uint32_t>(j);
        ++i;
        ++j;
        if (i >= N) {
            // Carries the last word round to slot 0, because the step at i = 1 reads mt_[i - 1].
            mt_[0] = mt_[N - 1];
            i = 1;
        }
        if (j >= key.size()) j = 0;
    }
    for (k = N - 1; k; --k) {
        mt_[i] = (mt_[i] ^ ((mt_[i - 1] ^ (mt_[i - 1] >> 30)) * 1566083941U)) - static_cast<std::uint32_t>(i);
        ++i;
        if (i >= N) {
            mt_[0] = mt_[N - 1];
            i = 1;
        }
    }
    // Guarantees a state that is not all zero, from which the generator could produce nothing but
    // zeros.
    mt_[0] = 0x80000000U;
}

void Random::seed(std::uint64_t s) {
    // The seed's 32-bit words, least significant first; zero is one word.
    std::vector<std::uint32_t> key;
    do {
        key.push_back(static_cast<std::uint32_t>(s & 0xffffffffU));
        s >>= 32;
    } while (s);
    init_by_array(key);
}

std::uint32_t Random::next_u32() {
    static const std::uint32_t mag01[2] = {0x0U, MATRIX_A};
    std::uint32_t y;
    if (mti_ >= N) {
        int kk;
        for (kk = 0; kk < N - M; ++kk) {
            y = (mt_[kk] & UPPER) | (mt_[kk + 1] & LOWER);
            mt_[kk] = mt_[kk + M] ^ (y >> 1) ^ mag01[y & 0x1U];
        }
        for (; kk < N - 1; ++kk) {
            y = (mt_[kk] & UPPER) | (mt_[kk + 1] & LOWER);
            // M - N is negative: this reads words already renewed in this pass, so the renewal
            // must run in place and in ascending order.
            mt_[kk] = mt_[kk + (M - N)] ^ (y >> 1) ^ mag01[y & 0x1U];
        }
        y = (mt_[N - 1] & UPPER) | (mt_[0] & LOWER);
        mt_[N - 1] = mt_[M - 1] ^ (y >> 1) ^ mag01[y & 0x1U];
        mti_ = 0;
    }
    y = mt_[mti_++];
    // Tempering alters the returned copy only; the stored word stays as the recurrence needs it.
    y ^= (y >> 11);
    y ^= (y << 7) & 0x9d2c5680U;
    y ^= (y << 15) & 0xefc60000U;
    y ^= (y >> 18);
    return y;
}

std::uint32_t Random::getrandbits(int k) {
    if (k <= 0) return 0;
    if (k > 32) k = 32;
    return next_u32() >> (32 - k);
}

double Random::random() {
    std::uint32_t a = next_u32() >> 5;
    std::uint32_t b = next_u32() >> 6;
    // a has 27 bits and b 26: a * 2^26 + b is a 53-bit integer, divided by 2^53.
    return (a * 67108864.0 + b) * (1.0 / 9007199254740992.0);
}

double Random::uniform(double a, double b) { return a + (b - a) * random(); }

std::uint64_t Random::randbelow(std::uint64_t n) {
    if (n == 0) return 0;
    int k = 0;
    for (std::uint64_t t = n; t; t >>= 1) ++k;
    auto draw = [&]() -> std::uint64_t {
        if (k <= 32) return getrandbits(k);
        // A draw wider than 32 bits: the first word drawn is the low word,
        // the second gives the high bits.
        std::uint64_t lo = next_u32();
        std::uint64_t hi = next_u32() >> (64 - k);
        return lo | (hi << 32);
    };
    // For n = 5, k is 3 and draws run from 0 to 7; 5, 6 and 7 are thrown away, which keeps the
    // rest equally likely. A call may thus use several outputs.
    std::uint64_t r = draw();
    while (r >= n) r = draw();
    return r;
}

std::int64_t Random::randrange(std::int64_t start, std::int64_t stop) {
    if (stop <= start) throw std::invalid_argument("empty range for randrange");
    return start + static_cast<std::int64_t>(randbelow(static_cast<std::uint64_t>(stop - start)));
}

std::int64_t Random::randint(std::int64_t lo, std::int64_t hi) { return randrange(lo, hi + 1); }

std::vector<std::size_t> Random::sample_indices(std::size_t n, std::size_t k) {
    if (k > n) throw std::invalid_argument("sample larger than population");
    std::vector<std::size_t> result(k);
    std::size_t setsize = 21;
    if (k > 5) {
        // For k = 6, log4(18) is about 2.08, so e is 3 and setsize becomes 21 + 64 = 85.
        double e = std::ceil(std::log(static_cast<double>(k * 3)) / std::log(4.0));
        setsize += static_cast<std::size_t>(std::pow(4.0, e));
    }
    if (n <= setsize) {
        std::vector<std::size_t> pool(n);
        for (std::size_t i = 0; i < n; ++i) pool[i] = i;
        for (std::size_t i = 0; i < k; ++i) {
            std::size_t j = randbelow(n - i);
            result[i] = pool[j];
            // Moves the last unchosen index into the gap, so the first n - i - 1 slots hold
            // exactly what is still unchosen.
            pool[j] = pool[n - i - 1];
        }
    } else {
        std::set<std::size_t> selected;
        for (std::size_t i = 0; i < k; ++i) {
            std::size_t j = randbelow(n);
            while (selected.count(j)) j = randbelow(n);
            selected.insert(j);
            result[i] = j;
        }
    }
    return result;
}

}  // namespace util
