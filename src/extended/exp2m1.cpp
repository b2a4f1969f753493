// 2^f - 1 rounded once to 64 bits.
//
// The fast path splits f = j/256 + t with |t| <= 2^-9, takes 2^(j/256) from a
// table and (2^t - 1)/t from a degree-10 polynomial, all in 128-bit fixed
// point. Its error is below 2^11 units of the 128th bit of the normalised
// result, so it keeps the 64-bit rounding only where the bits below the
// significand are farther than 2^16 units from the midpoint; elsewhere the
// full series runs in 320-bit and, should that still leave doubt, 576-bit
// fixed point. 2^f - 1 is irrational for every nonzero double f, so the
// rounding never meets an exact tie.
//
// exp2m1_split is the same split with a short series and 64-bit steps, for
// the exponential, which needs 2^f only to a double's precision in all but
// a few cases.
//
// The constants were computed once with MPFR at 700 bits and rounded to
// nearest at the scale each one states.
#include "extended/exp2m1.h"

#include <array>
#include <bit>
#include <cstdint>

namespace talpo {

namespace {

using u128 = unsigned __int128;

struct Wide {
    uint64_t hi, lo;
    constexpr u128 value() const { return u128(hi) << 64 | lo; }
};

// ln2^k / k! for k = 1 .. 11, scale 2^-128. The first omitted term is below
// 2^-133 of the sum for |t| <= 2^-9.
constexpr Wide kSeries[11] = {
    {0xb17217f7d1cf79abU, 0xc9e3b39803f2f6afU},
    {0x3d7f7bff058b1d50U, 0xde2d60dd92e6bf95U},
    {0x0e35846b82505fc5U, 0x99d3b15d995e96f7U},
    {0x0276556df749cee5U, 0x39977c16a7dd58a1U},
    {0x005761ff9e299cc4U, 0x41c5fda69452fb0dU},
    {0x000a184897c363c3U, 0xb7a58544c3591a10U},
    {0x0000ffe5fe2c4586U, 0x34358a8e643ec735U},
    {0x0000162c0223a5c8U, 0x23fd8ffe606da77cU},
    {0x000001b5253d395eU, 0x7c3da4a70e5a4ff9U},
    {0x0000001e4cf5158bU, 0x8ec9f6fda1d952e7U},
    {0x00000001e8cac735U, 0x1bb24c0f57995e47U},
};

// The same coefficients for the steps at |t| <= 2^-9 held as t * 2^72: c_k
// at scale 2^-(136 - 8k), coarser as the weight t^(k-1) of its error falls,
// so that every step multiplies by t with a shift of exactly 64 bits. From
// k = 7 on they fit in 64 bits.
constexpr Wide kScaledSeries[6] = {
    {0xb17217f7d1cf79abU, 0xc9e3b39803f2f6afU},
    {0x003d7f7bff058b1dU, 0x50de2d60dd92e6c0U},
    {0x00000e35846b8250U, 0x5fc599d3b15d995fU},
    {0x0000000276556df7U, 0x49cee539977c16a8U},
    {0x00000000005761ffU, 0x9e299cc441c5fda7U},
    {0x0000000000000a18U, 0x4897c363c3b7a585U},
};
constexpr uint64_t kScaledSeriesTail[5] = {
    0xffe5fe2c45863436U, 0x00162c0223a5c824U, 0x000001b5253d395eU, 0x000000001e4cf516U,
    0x000000000001e8cbU,
};

// 2^(j/256) at scale 2^-127 and 2^(j/256) - 1 at scale 2^-128 (two's
// complement), for j = -128 .. 128. The second is rounded on its own so that
// the sum 2^(j/256) - 1 + 2^(j/256)(2^t - 1) starts without cancellation.
struct Power {
    Wide value, less_one;
};
constexpr Power kPowers[257] = {
    {{0x5a827999fcef3242U, 0x2cbec4d9baa55f50U}, {0xb504f333f9de6484U, 0x597d89b3754abe9fU}},
    {{0x5ac14be9d45cf868U, 0xe3d4b26a7438cb5eU}, {0xb58297d3a8b9f0d1U, 0xc7a964d4e87196bcU}},
    {{0x5b0049d42f6afbb5U, 0xdaa66003d3ccff7bU}, {0xb60093a85ed5f76bU, 0xb54cc007a799fef6U}},
    {{0x5b3f737751d915c7U, 0xaa9b6f17308f3bfaU}, {0xb67ee6eea3b22b8fU, 0x5536de2e611e77f3U}},
    {{0x5b7ec8f19468bbc8U, 0x838b2f86eeaa0d2dU}, {0xb6fd91e328d17791U, 0x07165f0ddd541a5aU}},
    {{0x5bbe4a6164eb92f4U, 0x68b61e5374de5725U}, {0xb77c94c2c9d725e8U, 0xd16c3ca6e9bcae4aU}},
    {{0x5bfdf7e546520f3eU, 0x1f86d3cf884effe7U}, {0xb7fbefca8ca41e7cU, 0x3f0da79f109dffceU}},
    {{0x5c3dd19bd0ba1c19U, 0xd644d45aa65ec4c7U}, {0xb87ba337a1743833U, 0xac89a8b54cbd898dU}},
    {{0x5c7dd7a3b17dcf74U, 0x8dc3cbbc2b35b2d1U}, {0xb8fbaf4762fb9ee9U, 0x1b879778566b65a2U}},
    {{0x5cbe0a1bab4226dfU, 0x55fd329d38dcee41U}, {0xb97c143756844dbeU, 0xabfa653a71b9dc81U}},
    {{0x5cfe69229605cef5U, 0x726939a2ac460ab9U}, {0xb9fcd2452c0b9deaU, 0xe4d27345588c1571U}},
    {{0x5d3ef4d75f2ff504U, 0x7fd618a6e1c6d081U}, {0xba7de9aebe5fea08U, 0xffac314dc38da102U}},
    {{0x5d7fad59099f22fdU, 0xba6a8ce922c9c1c6U}, {0xbaff5ab2133e45fbU, 0x74d519d24593838cU}},
    {{0x5dc092c6adb825b7U, 0x877169147f7f8519U}, {0xbb81258d5b704b6fU, 0x0ee2d228feff0a32U}},
    {{0x5e01a53f7974fd86U, 0x6b80a02162caecafU}, {0xbc034a7ef2e9fb0cU, 0xd7014042c595d95fU}},
    {{0x5e42e4e2b073d934U, 0x9a862aadd3def4efU}, {0xbc85c9c560e7b269U, 0x350c555ba7bde9dfU}},
    {{0x5e8451cfac061b5fU, 0x54408fdb3687d7bdU}, {0xbd08a39f580c36beU, 0xa8811fb66d0faf7aU}},
    {{0x5ec5ec25db3f6a41U, 0x44a7b972377d9f91U}, {0xbd8bd84bb67ed482U, 0x894f72e46efb3f23U}},
    {{0x5f07b404c304c9f1U, 0x24cd1164dd58acb7U}, {0xbe0f6809860993e2U, 0x499a22c9bab1596eU}},
    {{0x5f49a98bfe1bc11bU, 0xddbfb72b8b398968U}, {0xbe935317fc378237U, 0xbb7f6e57167312d1U}},
    {{0x5f8bccdb3d398841U, 0x740ae855e5f85c28U}, {0xbf1799b67a731082U, 0xe815d0abcbf0b851U}},
    {{0x5fce1e124712437cU, 0x07718367729233e1U}, {0xbf9c3c248e2486f8U, 0x0ee306cee52467c3U}},
    {{0x60109d50f86846d8U, 0x3799d9268d53a9c2U}, {0xc0213aa1f0d08db0U, 0x6f33b24d1aa75383U}},
    {{0x60534ab7441b6546U, 0x4370d151d4d71a53U}, {0xc0a6956e8836ca8cU, 0x86e1a2a3a9ae34a7U}},
    {{0x6096266533384a2bU, 0x3e22beacd28043dbU}, {0xc12c4cca66709456U, 0x7c457d59a50087b5U}},
    {{0x60d9307ae507dd99U, 0xb9a31df2bd53ca20U}, {0xc1b260f5ca0fbb33U, 0x73463be57aa79440U}},
    {{0x611c69188f1eb339U, 0x4bdae5f190254dc4U}, {0xc238d2311e3d6672U, 0x97b5cbe3204a9b88U}},
    {{0x615fd05e7d6c83e4U, 0x58b7074de9306964U}, {0xc2bfa0bcfad907c8U, 0xb16e0e9bd260d2c7U}},
    {{0x61a3666d124bb203U, 0x907642b0945c1d21U}, {0xc346ccda24976407U, 0x20ec856128b83a42U}},
    {{0x61e72b64c690d8aeU, 0x96be96da3de68698U}, {0xc3ce56c98d21b15dU, 0x2d7d2db47bcd0d31U}},
    {{0x622b1f66299a6599U, 0x4c2f37cb53a7584aU}, {0xc4563ecc5334cb32U, 0x985e6f96a74eb094U}},
    {{0x626f4291e1603dd5U, 0x3954475202a8009cU}, {0xc4de8523c2c07baaU, 0x72a88ea405500139U}},
    {{0x62b39508aa836d6eU, 0x9f156864b26ecf9cU}, {0xc5672a115506daddU, 0x3e2ad0c964dd9f37U}},
    {{0x62f816eb585de1ecU, 0xb5efc43446e793bcU}, {0xc5f02dd6b0bbc3d9U, 0x6bdf88688dcf2779U}},
    {{0x633cc85ad5122fbcU, 0xaa8734587157612aU}, {0xc67990b5aa245f79U, 0x550e68b0e2aec255U}},
    {{0x6381a978219b628eU, 0xeb590364d1a47459U}, {0xc70352f04336c51dU, 0xd6b206c9a348e8b1U}},
    {{0x63c6ba6455dcd8aeU, 0x609d171cbb6013bfU}, {0xc78d74c8abb9b15cU, 0xc13a2e3976c0277eU}},
    {{0x640bfb40a0b22959U, 0x2ca85fe3fd266abbU}, {0xc817f681416452b2U, 0x5950bfc7fa4cd576U}},
    {{0x64516c2e47ff1622U, 0x986d1a7dadc38071U}, {0xc8a2d85c8ffe2c45U, 0x30da34fb5b8700e1U}},
    {{0x64970d4ea8bf8765U, 0xd502ce312404bf6dU}, {0xc92e1a9d517f0ecbU, 0xaa059c6248097ed9U}},
    {{0x64dcdec3371793d1U, 0x4070fc950288b4bfU}, {0xc9b9bd866e2f27a2U, 0x80e1f92a0511697eU}},
    {{0x6522e0ad7e639311U, 0xe14c341693356b30U}, {0xca45c15afcc72623U, 0xc298682d266ad65fU}},
    {{0x6569132f21483ba6U, 0xd20da5683f1bdf1fU}, {0xcad2265e4290774dU, 0xa41b4ad07e37be3fU}},
    {{0x65af7669d9c2cbe4U, 0x5a6980e6376a7121U}, {0xcb5eecd3b38597c8U, 0xb4d301cc6ed4e242U}},
    {{0x65f60a7f79393e2eU, 0x7a483e47a2f5fb6eU}, {0xcbec14fef2727c5cU, 0xf4907c8f45ebf6ddU}},
    {{0x663ccf91e88a8872U, 0xaf6a8931e3b20d14U}, {0xcc799f23d11510e5U, 0x5ed51263c7641a28U}},
    {{0x6683c5c3281ee6e8U, 0xc426e3119cdefac6U}, {0xcd078b86503dcdd1U, 0x884dc62339bdf58dU}},
    {{0x66caed354ff83222U, 0x7b1b2092ae81f67eU}, {0xcd95da6a9ff06444U, 0xf63641255d03ecfdU}},
    {{0x6712460a8fc24071U, 0xf11ac1c7caf96377U}, {0xce248c151f8480e3U, 0xe235838f95f2c6edU}},
    {{0x6759d0652ee352aeU, 0x9415c227dcceae64U}, {0xceb3a0ca5dc6a55dU, 0x282b844fb99d5cc9U}},
    {{0x67a18c678c8c8c60U, 0x9329e39931b8043eU}, {0xcf4318cf191918c1U, 0x2653c7326370087dU}},
    {{0x67e97a341fca775aU, 0xb18aa87029929e1dU}, {0xcfd2f4683f94eeb5U, 0x631550e053253c3aU}},
    {{0x683199ed779592caU, 0x6b6a2e32acd26a81U}, {0xd06333daef2b2594U, 0xd6d45c6559a4d502U}},
    {{0x6879ebb63ae2edc6U, 0x618ee8be70e6dfccU}, {0xd0f3d76c75c5db8cU, 0xc31dd17ce1cdbf98U}},
    {{0x68c26fb128b4cd63U, 0x05c7ddc36ab551ffU}, {0xd184df6251699ac6U, 0x0b8fbb86d56aa3fdU}},
    {{0x690b2601182b5e55U, 0x87fa7604edf8a458U}, {0xd2164c023056bcabU, 0x0ff4ec09dbf148b1U}},
    {{0x69540ec8f895722dU, 0x0912472be1ef2014U}, {0xd2a81d91f12ae45aU, 0x12248e57c3de4028U}},
    {{0x699d2a2bd181482aU, 0x1eac60ce06cc6e1aU}, {0xd33a5457a3029054U, 0x3d58c19c0d98dc35U}},
    {{0x69e6784cc2cd61bcU, 0xb7ecac563c6a61e6U}, {0xd3ccf099859ac379U, 0x6fd958ac78d4c3cbU}},
    {{0x6a2ff94f04b962b0U, 0x7984d45ea57407c3U}, {0xd45ff29e0972c560U, 0xf309a8bd4ae80f87U}},
    {{0x6a79ad55e7f6fd0fU, 0xac90ef7fd313162dU}, {0xd4f35aabcfedfa1fU, 0x5921deffa6262c5bU}},
    {{0x6ac39484d5bae8c4U, 0xe18ed74a2a2650bcU}, {0xd5872909ab75d189U, 0xc31dae94544ca179U}},
    {{0x6b0daeff4fcde703U, 0x6e59a8c4997f1cf9U}, {0xd61b5dfe9f9bce06U, 0xdcb3518932fe39f2U}},
    {{0x6b57fce8f09dd17eU, 0xf3bb6b1b8e4b396bU}, {0xd6aff9d1e13ba2fdU, 0xe776d6371c9672d5U}},
    {{0x6ba27e656b4eb57aU, 0x1cd345dcc8169fefU}, {0xd744fccad69d6af4U, 0x39a68bb9902d3fdeU}},
    {{0x6bed33988bcbfab4U, 0xd03f0cea133494b5U}, {0xd7da67311797f569U, 0xa07e19d426692969U}},
    {{0x6c381ca636d99642U, 0x10ab37f1bdb28397U}, {0xd870394c6db32c84U, 0x21566fe37b65072fU}},
    {{0x6c8339b26a25494dU, 0xd024a0756cb9df09U}, {0xd9067364d44a929bU, 0xa04940ead973be13U}},
    {{0x6cce8ae13c57ebdaU, 0xff439ef651f095d6U}, {0xd99d15c278afd7b5U, 0xfe873deca3e12bacU}},
    {{0x6d1a1056dd26c382U, 0x270858820dbf60d6U}, {0xda3420adba4d8704U, 0x4e10b1041b7ec1acU}},
    {{0x6d65ca379564e638U, 0xe204445921cf1c5cU}, {0xdacb946f2ac9cc71U, 0xc40888b2439e38b9U}},
    {{0x6db1b8a7c714a92aU, 0x8f352883f6e2f43eU}, {0xdb63714f8e295255U, 0x1e6a5107edc5e87cU}},
    {{0x6dfddbcbed791baaU, 0x9ec206ad4f14d532U}, {0xdbfbb797daf23755U, 0x3d840d5a9e29aa64U}},
    {{0x6e4a33c89d278e48U, 0xde9ab349a3a2a224U}, {0xdc9467913a4f1c91U, 0xbd35669347454448U}},
    {{0x6e96c0c284192610U, 0x32cf1abd6d1fca5dU}, {0xdd2d818508324c20U, 0x659e357ada3f94b9U}},
    {{0x6ee382de69bc7bf8U, 0x2b4b8da5a77eb726U}, {0xddc705bcd378f7f0U, 0x56971b4b4efd6e4bU}},
    {{0x6f307a412f074891U, 0xee83d16cf423342dU}, {0xde60f4825e0e9123U, 0xdd07a2d9e8466859U}},
    {{0x6f7da70fce881bf8U, 0xf67727c5692b64d5U}, {0xdefb4e1f9d1037f1U, 0xecee4f8ad256c9abU}},
    {{0x6fcb096f5c782210U, 0x235c094638d127e8U}, {0xdf9612deb8f04420U, 0x46b8128c71a24fd0U}},
    {{0x7018a18506ccf313U, 0xad2af021ae5e902aU}, {0xe031430a0d99e627U, 0x5a55e0435cbd2054U}},
    {{0x70666f76154a7088U, 0x832c4a8246e999e5U}, {0xe0ccdeec2a94e111U, 0x065895048dd333caU}},
    {{0x70b47367e994ae91U, 0xae9e8375a28ea50fU}, {0xe168e6cfd3295d23U, 0x5d3d06eb451d4a1eU}},
    {{0x7102ad7fff41e9b4U, 0x537e083c60a294daU}, {0xe2055afffe83d368U, 0xa6fc1078c14529b3U}},
    {{0x71511de3ebec8912U, 0xf072493b5af2ec6aU}, {0xe2a23bc7d7d91225U, 0xe0e49276b5e5d8d4U}},
    {{0x719fc4b95f452d28U, 0x84dff483cacc0776U}, {0xe33f8972be8a5a51U, 0x09bfe90795980eedU}},
    {{0x71eea2262324cb0cU, 0x4a220ed55536dc68U}, {0xe3dd444c46499618U, 0x94441daaaa6db8cfU}},
    {{0x723db6501b9ed446U, 0xb2f122017110b76dU}, {0xe47b6ca0373da88dU, 0x65e24402e2216edbU}},
    {{0x728d015d47136b40U, 0x6a097797b8581452U}, {0xe51a02ba8e26d680U, 0xd412ef2f70b028a4U}},
    {{0x72dc8373be41a454U, 0x0f2f47a5276dd876U}, {0xe5b906e77c8348a8U, 0x1e5e8f4a4edbb0edU}},
    {{0x732c3cb9b459d38bU, 0x77c1e7fdbdb5e042U}, {0xe658797368b3a716U, 0xef83cffb7b6bc085U}},
    {{0x737c2d55770fe711U, 0x3e2563eb146f9458U}, {0xe6f85aaaee1fce22U, 0x7c4ac7d628df28b0U}},
    {{0x73cc556d6eadce5fU, 0x716479200a8e8bc0U}, {0xe798aadadd5b9cbeU, 0xe2c8f240151d1780U}},
    {{0x741cb5281e25ee34U, 0x3c8bc868563863efU}, {0xe8396a503c4bdc68U, 0x791790d0ac70c7deU}},
    {{0x746d4cac2325a155U, 0x636219a36ed9a4c6U}, {0xe8da9958464b42aaU, 0xc6c43346ddb3498dU}},
    {{0x74be1c203627c62bU, 0x7848e627a88096d3U}, {0xe97c38406c4f8c56U, 0xf091cc4f51012da6U}},
    {{0x750f23ab2a87593dU, 0xb53bf5a16145082fU}, {0xea1e4756550eb27bU, 0x6a77eb42c28a105fU}},
    {{0x75606373ee921c97U, 0x6816bad9b8372a7dU}, {0xeac0c6e7dd24392eU, 0xd02d75b3706e54fbU}},
    {{0x75b1dba18b9b4c1fU, 0xe87a4a8165a01b17U}, {0xeb63b7431736983fU, 0xd0f49502cb40362eU}},
    {{0x76038c5b260e5eeeU, 0x13e74122017e12fbU}, {0xec0718b64c1cbddcU, 0x27ce824402fc25f6U}},
    {{0x765575c7fd81d5a0U, 0x52dbb9af6be4c371U}, {0xecaaeb8ffb03ab40U, 0xa5b7735ed7c986e3U}},
    {{0x76a7980f6cca15c2U, 0x300696db5325fd89U}, {0xed4f301ed9942b84U, 0x600d2db6a64bfb12U}},
    {{0x76f9f358ea0c5248U, 0x90e6d94741bbdf1cU}, {0xedf3e6b1d418a491U, 0x21cdb28e8377be38U}},
    {{0x774c87cc06d1812dU, 0xa5778f018c28e4c8U}, {0xee990f980da3025bU, 0x4aef1e031851c991U}},
    {{0x779f559070195e35U, 0xaad7186457129f40U}, {0xef3eab20e032bc6bU, 0x55ae30c8ae253e7fU}},
    {{0x77f25ccdee6d7ae5U, 0xa32b0e7b4a46dc89U}, {0xefe4b99bdcdaf5cbU, 0x46561cf6948db913U}},
    {{0x78459dac65f45bb5U, 0x2b590a8e02f13863U}, {0xf08b3b58cbe8b76aU, 0x56b2151c05e270c6U}},
    {{0x78991853d684a284U, 0x9d87e85eb69919faU}, {0xf13230a7ad094509U, 0x3b0fd0bd6d3233f4U}},
    {{0x78ecccec5bb84660U, 0xb5bce02397562e1bU}, {0xf1d999d8b7708cc1U, 0x6b79c0472eac5c37U}},
    {{0x7940bb9e2cffd89cU, 0xf44c054e647a3d26U}, {0xf281773c59ffb139U, 0xe8980a9cc8f47a4bU}},
    {{0x7994e4919db5d74eU, 0x003c56ea46591be0U}, {0xf329c9233b6bae9cU, 0x0078add48cb237c0U}},
    {{0x79e947ef1d320d2dU, 0x522ca0c8de19d62aU}, {0xf3d28fde3a641a5aU, 0xa4594191bc33ac54U}},
    {{0x7a3de5df36dcfeefU, 0x76b7f4fab4f260d6U}, {0xf47bcbbe6db9fddeU, 0xed6fe9f569e4c1acU}},
    {{0x7a92be8a92436616U, 0x3dce863d76cc07e2U}, {0xf5257d152486cc2cU, 0x7b9d0c7aed980fc3U}},
    {{0x7ae7d219f329b948U, 0x32f2293e4f19bc0fU}, {0xf5cfa433e6537290U, 0x65e4527c9e33781eU}},
    {{0x7b3d20b6399fc236U, 0xc0c4bee5273bd188U}, {0xf67a416c733f846dU, 0x81897dca4e77a310U}},
    {{0x7b92aa886214411cU, 0x68da487568d131c9U}, {0xf7255510c4288238U, 0xd1b490ead1a26392U}},
    {{0x7be86fb985689ddcU, 0x7f486a4b6b07db75U}, {0xf7d0df730ad13bb8U, 0xfe90d496d60fb6ebU}},
    {{0x7c3e7072d904a6cdU, 0xdff9ae7e2bab01fcU}, {0xf87ce0e5b2094d9bU, 0xbff35cfc575603f7U}},
    {{0x7c94acddaeea5d3aU, 0x1a5bf0d8e43531abU}, {0xf92959bb5dd4ba74U, 0x34b7e1b1c86a6357U}},
    {{0x7ceb252375c9cf9aU, 0x9697049f20885028U}, {0xf9d64a46eb939f35U, 0x2d2e093e4110a051U}},
    {{0x7d41d96db915019dU, 0x3e12dd8a18aebfe6U}, {0xfa83b2db722a033aU, 0x7c25bb14315d7fcdU}},
    {{0x7d98c9e62113e1faU, 0x37b3539343e2e4d5U}, {0xfb3193cc4227c3f4U, 0x6f66a72687c5c9a9U}},
    {{0x7deff6b672f84e24U, 0x4ed2ff9caf657174U}, {0xfbdfed6ce5f09c48U, 0x9da5ff395ecae2e7U}},
    {{0x7e47600890f223ddU, 0xa2aeb10c12ed3b67U}, {0xfc8ec01121e447bbU, 0x455d621825da76ceU}},
    {{0x7e9f06067a4360baU, 0x429f9d2c98f07702U}, {0xfd3e0c0cf486c174U, 0x853f3a5931e0ee03U}},
    {{0x7ef6e8da4b544f9aU, 0x6233abd9c529b0cdU}, {0xfdedd1b496a89f34U, 0xc46757b38a53619bU}},
    {{0x7f4f08ae3dc7c425U, 0xd6e92ccaf3ce9785U}, {0xfe9e115c7b8f884bU, 0xadd25995e79d2f09U}},
    {{0x7fa765aca88f6452U, 0x980dd10bf78c6ebeU}, {0xff4ecb59511ec8a5U, 0x301ba217ef18dd7cU}},
    {{0x8000000000000000U, 0x0000000000000000U}, {0x0000000000000000U, 0x0000000000000000U}},
    {{0x8058d7d2d5e5f6b0U, 0x94d589f608ee4aa2U}, {0x00b1afa5abcbed61U, 0x29ab13ec11dc9544U}},
    {{0x80b1ed4fd999ab6cU, 0x25335719b6e6fd20U}, {0x0163da9fb33356d8U, 0x4a66ae336dcdfa40U}},
    {{0x810b40a1d81406d4U, 0x0cef03ab14a66550U}, {0x02168143b0280da8U, 0x19de0756294cca9fU}},
    {{0x8164d1f3bc030773U, 0x7be56527bd14def5U}, {0x02c9a3e778060ee6U, 0xf7caca4f7a29bde9U}},
    {{0x81bea1708dde6055U, 0xa047bab784691314U}, {0x037d42e11bbcc0abU, 0x408f756f08d22628U}},
    {{0x8218af4373fc25ebU, 0x9c7cd106d23f3768U}, {0x04315e86e7f84bd7U, 0x38f9a20da47e6ed0U}},
    {{0x8272fb97b2a5894cU, 0x3793aa0d08c818fbU}, {0x04e5f72f654b1298U, 0x6f27541a119031f6U}},
    {{0x82cd8698ac2ba1d7U, 0x3e2a475b46520bffU}, {0x059b0d31585743aeU, 0x7c548eb68ca417feU}},
    {{0x83285071e0fc4546U, 0x90950cc78d29f057U}, {0x0650a0e3c1f88a8dU, 0x212a198f1a53e0aeU}},
    {{0x8383594eefb6ee36U, 0xe201d4ec3d93f684U}, {0x0706b29ddf6ddc6dU, 0xc403a9d87b27ed08U}},
    {{0x83dea15b9541b132U, 0x334544586ffe6d47U}, {0x07bd42b72a836264U, 0x668a88b0dffcda8eU}},
    {{0x843a28c3acde4046U, 0x1af92eca13fd1582U}, {0x0874518759bc808cU, 0x35f25d9427fa2b04U}},
    {{0x8495efb3303efd2fU, 0xf38ffeb805e1418aU}, {0x092bdf66607dfa5fU, 0xe71ffd700bc28314U}},
    {{0x84f1f656379c1a29U, 0x0f03062c26b5ba5dU}, {0x09e3ecac6f383452U, 0x1e060c584d6b74baU}},
    {{0x854e3cd8f9c8c95dU, 0x16c873d1d378c1caU}, {0x0a9c79b1f39192baU, 0x2d90e7a3a6f18393U}},
    {{0x85aac367cc487b14U, 0xc5c95b8c2154c1b2U}, {0x0b5586cf9890f629U, 0x8b92b71842a98364U}},
    {{0x86078a2f23642a9fU, 0x3120da439de139d7U}, {0x0c0f145e46c8553eU, 0x6241b4873bc273aeU}},
    {{0x8664915b923fba03U, 0xdb82dc49ee2f4556U}, {0x0cc922b7247f7407U, 0xb705b893dc5e8aacU}},
    {{0x86c1d919caef5c87U, 0xd6437819d2bd2d28U}, {0x0d83b23395deb90fU, 0xac86f033a57a5a50U}},
    {{0x871f61969e8d1010U, 0x3a1727c57b52a956U}, {0x0e3ec32d3d1a2020U, 0x742e4f8af6a552acU}},
    {{0x877d2afefd4e256cU, 0x48c8757fbc915a95U}, {0x0efa55fdfa9c4ad8U, 0x9190eaff7922b52bU}},
    {{0x87db357ff698d791U, 0x9048eec50a1328a7U}, {0x0fb66affed31af23U, 0x2091dd8a1426514eU}},
    {{0x88398146b919f1d4U, 0x6eb1692fdd53eae0U}, {0x1073028d7233e3a8U, 0xdd62d25fbaa7d5c0U}},
    {{0x88980e8092da8527U, 0x5df8d76c98c67563U}, {0x11301d0125b50a4eU, 0xbbf1aed9318ceac6U}},
    {{0x88f6dd5af155ac6bU, 0x75611f8091c09a2aU}, {0x11edbab5e2ab58d6U, 0xeac23f0123813455U}},
    {{0x8955ee03618e5fdcU, 0x95d69926b4717b94U}, {0x12abdc06c31cbfb9U, 0x2bad324d68e2f727U}},
    {{0x89b540a7902557a3U, 0xbdc116dc8c41c9a5U}, {0x136a814f204aaf47U, 0x7b822db91883934aU}},
    {{0x8a14d575496efd9aU, 0x080ca1d92c3680c2U}, {0x1429aaea92ddfb34U, 0x101943b2586d0184U}},
    {{0x8a74ac9a79896e46U, 0xe17c640bb54a0880U}, {0x14e95934f312dc8dU, 0xc2f8c8176a941101U}},
    {{0x8ad4c6452c728924U, 0x06ab9eeab09dfc95U}, {0x15a98c8a58e51248U, 0x0d573dd5613bf92aU}},
    {{0x8b3522a38e1e1031U, 0xe47705d43464e763U}, {0x166a45471c3c2063U, 0xc8ee0ba868c9cec7U}},
    {{0x8b95c1e3ea8bd6e6U, 0xfbe4628758a53c90U}, {0x172b83c7d517adcdU, 0xf7c8c50eb14a7920U}},
    {{0x8bf6a434adde0084U, 0xf1ff1562d3210f95U}, {0x17ed48695bbc0109U, 0xe3fe2ac5a6421f2aU}},
    {{0x8c57c9c4646f4dddU, 0xfb85cd1e1282e4beU}, {0x18af9388c8de9bbbU, 0xf70b9a3c2505c97cU}},
    {{0x8cb932c1bae97a95U, 0x5bb0be2fc1058a5aU}, {0x1972658375d2f52aU, 0xb7617c5f820b14b4U}},
    {{0x8d1adf5b7e5ba9e5U, 0xb4c7b4968e41ad36U}, {0x1a35beb6fcb753cbU, 0x698f692d1c835a6cU}},
    {{0x8d7ccfc09c50e2f7U, 0xf0b496d24ffd47a7U}, {0x1af99f8138a1c5efU, 0xe1692da49ffa8f4fU}},
    {{0x8ddf042022e69cd5U, 0x8f395a213f1afcd6U}, {0x1bbe084045cd39abU, 0x1e72b4427e35f9adU}},
    {{0x8e417ca940e35a01U, 0x2ef0021f191cf149U}, {0x1c82f95281c6b402U, 0x5de0043e3239e292U}},
    {{0x8ea4398b45cd53c0U, 0x2dc0144c8783d4c6U}, {0x1d4873168b9aa780U, 0x5b8028990f07a98bU}},
    {{0x8f073af5a2013520U, 0x44feee692437dd30U}, {0x1e0e75eb44026a40U, 0x89fddcd2486fba60U}},
    {{0x8f6a8117e6c8e5c4U, 0x0cffb0890e8f2827U}, {0x1ed5022fcd91cb88U, 0x19ff61121d1e504dU}},
    {{0x8fce0c21c6726481U, 0x5b6bed0a147a1e4aU}, {0x1f9c18438ce4c902U, 0xb6d7da1428f43c94U}},
    {{0x9031dc431466b1dcU, 0x775814a8494e87e2U}, {0x2063b88628cd63b8U, 0xeeb02950929d0fc5U}},
    {{0x9095f1abc540ca6bU, 0x25a59f95591d3369U}, {0x212be3578a8194d6U, 0x4b4b3f2ab23a66d3U}},
    {{0x90fa4c8beee4b12aU, 0x97e9494a5eda5b0fU}, {0x21f49917ddc96255U, 0x2fd29294bdb4b61fU}},
    {{0x915eed13c89689d3U, 0x4fb5577d69ec8f1cU}, {0x22bdda27912d13a6U, 0x9f6aaefad3d91e38U}},
    {{0x91c3d373ab11c336U, 0x0fd6d8e0ae5ac9d8U}, {0x2387a6e75623866cU, 0x1fadb1c15cb593b0U}},
    {{0x9228ffdc10a051acU, 0xfcc911ca996308c7U}, {0x2451ffb82140a359U, 0xf992239532c6118fU}},
    {{0x928e727d9531f9acU, 0x155bef4f4a408d4eU}, {0x251ce4fb2a63f358U, 0x2ab7de9e94811a9dU}},
    {{0x92f42b88f673aa7cU, 0x34495863658add37U}, {0x25e85711ece754f8U, 0x6892b0c6cb15ba6eU}},
    {{0x935a2b2f13e6e92bU, 0xd339940e9d924ee7U}, {0x26b4565e27cdd257U, 0xa673281d3b249dceU}},
    {{0x93c071a0eef94bc0U, 0xcf80bf3ced7215a4U}, {0x2780e341ddf29781U, 0x9f017e79dae42b48U}},
    {{0x9426ff0fab1c04b6U, 0x78ae781e504b3fedU}, {0x284dfe1f5638096cU, 0xf15cf03ca0967fdbU}},
    {{0x948dd3ac8ddb7ed3U, 0x38dd7bfe34302f47U}, {0x291ba7591bb6fda6U, 0x71baf7fc68605e8eU}},
    {{0x94f4efa8fef70961U, 0x2e8afad12551de54U}, {0x29e9df51fdee12c2U, 0x5d15f5a24aa3bca9U}},
    {{0x955c5336887894d5U, 0x179cdd2deb188865U}, {0x2ab8a66d10f129aaU, 0x2f39ba5bd63110c9U}},
    {{0x95c3fe86d6cc7feeU, 0xf52329c7e55c4221U}, {0x2b87fd0dad98ffddU, 0xea46538fcab88443U}},
    {{0x962bf1cbb8d9755fU, 0xd74b2295db70edd2U}, {0x2c57e39771b2eabfU, 0xae96452bb6e1dba4U}},
    {{0x96942d3720185a00U, 0x48ea9b683a9c22c5U}, {0x2d285a6e4030b400U, 0x91d536d07538458aU}},
    {{0x96fcb0fb20ac4ba2U, 0xd9ff779c3306ab72U}, {0x2df961f641589745U, 0xb3feef38660d56e3U}},
    {{0x97657d49f17ab08eU, 0x507a2ea91c19d7b1U}, {0x2ecafa93e2f5611cU, 0xa0f45d523833af61U}},
    {{0x97ce9255ec4357abU, 0x0eaab35095b52861U}, {0x2f9d24abd886af56U, 0x1d5566a12b6a50c1U}},
    {{0x9837f0518db8a96fU, 0x46ad23182e42f6f6U}, {0x306fe0a31b7152deU, 0x8d5a46305c85ededU}},
    {{0x98a1976f7597e995U, 0x9a3f3f3fcd09b8c5U}, {0x31432edeeb2fd32bU, 0x347e7e7f9a13718aU}},
    {{0x990b87e266c189a9U, 0xce78e18047c36ef2U}, {0x32170fc4cd831353U, 0x9cf1c3008f86dde3U}},
    {{0x9975c1dd47518c77U, 0x42f869619cf2439cU}, {0x32eb83ba8ea318eeU, 0x85f0d2c339e48739U}},
    {{0x99e0459320b7fa64U, 0xe43086cb34b5fcafU}, {0x33c08b26416ff4c9U, 0xc8610d96696bf95dU}},
    {{0x9a4b13371fd166caU, 0x58a6cf77e5beb8a5U}, {0x3496266e3fa2cd94U, 0xb14d9eefcb7d714aU}},
    {{0x9ab62afc94ff864aU, 0x311a3b1b9d79c6b7U}, {0x356c55f929ff0c94U, 0x623476373af38d6eU}},
    {{0x9b218d16f441d63cU, 0xebb5f9347a27e2ecU}, {0x36431a2de883ac79U, 0xd76bf268f44fc5d8U}},
    {{0x9b8d39b9d54e5538U, 0xa2a817a2a3cc3f1fU}, {0x371a7373aa9caa71U, 0x45502f4547987e3eU}},
    {{0x9bf93118f3aa4cc1U, 0x46ac2629b8815747U}, {0x37f26231e7549982U, 0x8d584c537102ae8dU}},
    {{0x9c6573682ec32c2dU, 0x4e586cdf686429dfU}, {0x38cae6d05d86585aU, 0x9cb0d9bed0c853bdU}},
    {{0x9cd200db8a0774caU, 0xcb406e3ad9773804U}, {0x39a401b7140ee995U, 0x9680dc75b2ee7007U}},
    {{0x9d3ed9a72cffb750U, 0xde494cf050e99b0bU}, {0x3a7db34e59ff6ea1U, 0xbc9299e0a1d33616U}},
    {{0x9dabfdff6367a2a9U, 0x8cdc4dffe30eb47cU}, {0x3b57fbfec6cf4553U, 0x19b89bffc61d68f9U}},
    {{0x9e196e189d472420U, 0x00f9145ac79bbaf0U}, {0x3c32dc313a8e4840U, 0x01f228b58f3775e0U}},
    {{0x9e872a276f0b98ffU, 0x46846142638811baU}, {0x3d0e544ede1731feU, 0x8d08c284c7102374U}},
    {{0x9ef5326091a111adU, 0xa0911f09ebb9fdd1U}, {0x3dea64c12342235bU, 0x41223e13d773fba3U}},
    {{0x9f6386f8e28ba650U, 0x99c84736435e6432U}, {0x3ec70df1c5174ca1U, 0x33908e6c86bcc864U}},
    {{0x9fd228256400dd05U, 0xfb80d520c197dc61U}, {0x3fa4504ac801ba0bU, 0xf701aa41832fb8c2U}},
    {{0xa041161b3d0121bdU, 0xdf8b6f4d0484a2c7U}, {0x40822c367a02437bU, 0xbf16de9a0909458eU}},
    {{0xa0b0510fb9714fc2U, 0x192dc79edb0fd9a9U}, {0x4160a21f72e29f84U, 0x325b8f3db61fb353U}},
    {{0xa11fd9384a344cf7U, 0x3a47e99d64571a93U}, {0x423fb270946899eeU, 0x748fd33ac8ae3527U}},
    {{0xa18faeca8544b6e3U, 0x8221ca08667640f1U}, {0x431f5d950a896dc7U, 0x04439410ccec81e2U}},
    {{0xa1ffd1fc25cea188U, 0x0be9704c0029ada6U}, {0x43ffa3f84b9d4310U, 0x17d2e09800535b4dU}},
    {{0xa27043030c496818U, 0x9b7a04ef80cfdea8U}, {0x44e086061892d031U, 0x36f409df019fbd4fU}},
    {{0xa2e102153e918f9eU, 0x6f99f41381c73d2eU}, {0x45c2042a7d231f3cU, 0xdf33e827038e7a5cU}},
    {{0xa3520f68e802bb92U, 0x897a2c914ecbefa0U}, {0x46a41ed1d0057725U, 0x12f459229d97df40U}},
    {{0xa3c36b345991b47bU, 0xe1e25775199c692aU}, {0x4786d668b32368f7U, 0xc3c4aeea3338d254U}},
    {{0xa43515ae09e6809eU, 0x0d1db4831781e1efU}, {0x486a2b5c13cd013cU, 0x1a3b69062f03c3ddU}},
    {{0xa4a70f0c95768ec4U, 0xd76a1b661607d701U}, {0x494e1e192aed1d89U, 0xaed436cc2c0fae03U}},
    {{0xa5195786be9ef339U, 0x6c5e7a37cac3230fU}, {0x4a32af0d7d3de672U, 0xd8bcf46f9586461eU}},
    {{0xa58bef536dbeb6edU, 0xa4780d7681030488U}, {0x4b17dea6db7d6ddbU, 0x48f01aed02060910U}},
    {{0xa5fed6a9b15138eaU, 0x1cbd7f621710701bU}, {0x4bfdad5362a271d4U, 0x397afec42e20e036U}},
    {{0xa6720dc0be08a20bU, 0xc52d2157ab991a23U}, {0x4ce41b817c114417U, 0x8a5a42af57323446U}},
    {{0xa6e594cfeee86b1dU, 0x9b778d4f06624259U}, {0x4dcb299fddd0d63bU, 0x36ef1a9e0cc484b2U}},
    {{0xa7596c0ec55ff55bU, 0x505a3450b5b8623cU}, {0x4eb2d81d8abfeab6U, 0xa0b468a16b70c479U}},
    {{0xa7cd93b4e9653569U, 0x9ec5b4d5039f72afU}, {0x4f9b2769d2ca6ad3U, 0x3d8b69aa073ee55eU}},
    {{0xa8420bfa298f70d1U, 0x24da4dba32f60bd9U}, {0x508417f4531ee1a2U, 0x49b49b7465ec17b2U}},
    {{0xa8b6d5167b320e08U, 0x97a96426c110c874U}, {0x516daa2cf6641c11U, 0x2f52c84d822190e7U}},
    {{0xa92bef41fa77771bU, 0x3395e0808475ed17U}, {0x5257de83f4eeee36U, 0x672bc10108ebda2dU}},
    {{0xa9a15ab4ea7c0ef8U, 0x541e24ec3531fa73U}, {0x5342b569d4f81df0U, 0xa83c49d86a63f4e6U}},
    {{0xaa1717a7b5693979U, 0x26d192d5f7dddb31U}, {0x542e2f4f6ad272f2U, 0x4da325abefbbb662U}},
    {{0xaa8d2652ec907629U, 0x76310121a6533932U}, {0x551a4ca5d920ec52U, 0xec6202434ca67264U}},
    {{0xab0386ef48868de0U, 0x923d2e22820c8895U}, {0x56070dde910d1bc1U, 0x247a5c450419112aU}},
    {{0xab7a39b5a93ed337U, 0x658023b2759e0079U}, {0x56f4736b527da66eU, 0xcb004764eb3c00f3U}},
    {{0xabf13edf162675e8U, 0xce6eb508c771633bU}, {0x57e27dbe2c4cebd1U, 0x9cdd6a118ee2c677U}},
    {{0xac6896a4be3fe929U, 0x5e15b9a1de79764aU}, {0x58d12d497c7fd252U, 0xbc2b7343bcf2ec93U}},
    {{0xace0413ff83e5d03U, 0xa62373033e27431eU}, {0x59c0827ff07cba07U, 0x4c46e6067c4e863cU}},
    {{0xad583eea42a14ac6U, 0x4980a8c8f59a2ec4U}, {0x5ab07dd48542958cU, 0x93015191eb345d89U}},
    {{0xadd08fdd43d01491U, 0x0bd67b983cca3b70U}, {0x5ba11fba87a02922U, 0x17acf730799476e0U}},
    {{0xae493452ca35b80eU, 0x258dc0b4c35101ecU}, {0x5c9268a5946b701cU, 0x4b1b816986a203d8U}},
    {{0xaec22c84cc5c9465U, 0x2b0ae97537a936e8U}, {0x5d84590998b928caU, 0x5615d2ea6f526dd0U}},
    {{0xaf3b78ad690a4374U, 0xdf26101ccbb35033U}, {0x5e76f15ad21486e9U, 0xbe4c20399766a065U}},
    {{0xafb51906e75b8661U, 0x5221c32306e4386aU}, {0x5f6a320dceb70cc2U, 0xa44386460dc870d3U}},
    {{0xb02f0dcbb6e04583U, 0xb7ac9524371d9a75U}, {0x605e1b976dc08b07U, 0x6f592a486e3b34ebU}},
    {{0xb0a957366fb7a3c9U, 0x67c9570984dea5c3U}, {0x6152ae6cdf6f4792U, 0xcf92ae1309bd4b87U}},
    {{0xb123f581d2ac258fU, 0x87d037e96d215d8eU}, {0x6247eb03a5584b1fU, 0x0fa06fd2da42bb1dU}},
    {{0xb19ee8e8c94feb08U, 0xe217d72c9cab9711U}, {0x633dd1d1929fd611U, 0xc42fae5939572e21U}},
    {{0xb21a31a66618fe3bU, 0x7c38a6276cd27208U}, {0x6434634ccc31fc76U, 0xf8714c4ed9a4e410U}},
    {{0xb295cff5e47db4a3U, 0x8546cb183ee9fed3U}, {0x652b9febc8fb6947U, 0x0a8d96307dd3fda7U}},
    {{0xb311c412a9112489U, 0x3ecf14dc798a519cU}, {0x6623882552224912U, 0x7d9e29b8f314a338U}},
    {{0xb38e0e38419fae17U, 0x8cda7939ecc7d67aU}, {0x671c1c70833f5c2fU, 0x19b4f273d98facf4U}},
    {{0xb40aaea2654b9840U, 0xe2b913dcf9938360U}, {0x68155d44ca973081U, 0xc57227b9f32706c0U}},
    {{0xb487a58cf4a9c180U, 0x4bd9aeb445c9c1c5U}, {0x690f4b19e9538300U, 0x97b35d688b93838bU}},
    {{0xb504f333f9de6484U, 0x597d89b3754abe9fU}, {0x6a09e667f3bcc908U, 0xb2fb1366ea957d3eU}},
};

// ln 2 at scale 2^-576, most significant limb first.
constexpr uint64_t kLn2Limbs[9] = {
    0xb17217f7d1cf79abU, 0xc9e3b39803f2f6afU, 0x40f343267298b62dU,
    0x8a0d175b8baafa2bU, 0xe7b876206debac98U, 0x559552fb4afa1b10U,
    0xed2eae35c1382144U, 0x27573b291169b825U, 0x3e96ca16224ae8c5U,
};

struct Magnitude {  // |f| = significand * 2^-shift, significand with bit 63 set
    uint64_t significand;
    unsigned shift;
};

Magnitude magnitude_of(uint64_t bits) {
    const uint32_t field = uint32_t(bits >> 52) & 0x7ff;
    uint64_t m = bits & ((uint64_t(1) << 52) - 1);
    int e = -1074;
    if (field != 0) {
        m |= uint64_t(1) << 52;
        e = int(field) - 1075;
    }
    const int lz = std::countl_zero(m);
    return {m << lz, unsigned(lz - e)};
}

// floor(p * m / 2^s) for s >= 64.
inline u128 mul_shift(u128 p, uint64_t m, unsigned s) {
    const u128 a = u128(uint64_t(p >> 64)) * m;
    const u128 b = u128(uint64_t(p)) * m;
    const u128 top = a + (b >> 64);
    const unsigned k = s - 64;
    return k >= 128 ? 0 : top >> k;
}

// (2^t - 1)/t at scale 2^-128 for t = (negative ? -1 : 1) * m * 2^-s,
// |t| <= 2^-9. Every partial sum stays positive, so the Horner steps run on
// magnitudes; each is off by less than 1.5 units, and the error shrinks by
// |t| at every later step, so the result is within 1.6 units.
inline u128 series(uint64_t m, unsigned s, bool negative) {
    u128 p = kSeries[10].value();
    if (s >= 192) return kSeries[0].value();
    for (int k = 9; k >= 0; --k) {
        const u128 tp = mul_shift(p, m, s);
        const u128 c = kSeries[k].value();
        p = negative ? c - tp : c + tp;
    }
    return p;
}

struct Approximation {  // x * 2^(exponent - 127), x with bit 127 set
    bool negative;
    int exponent;
    u128 x;
};

// |f| < 2^-9 (or j = 0 below): r = f * (2^f - 1)/f keeps full relative
// precision however small f is. The product is within 3.2 units.
Approximation approximate_relative(bool negative, Magnitude f) {
    const u128 s = series(f.significand, f.shift, negative);
    const u128 a = u128(uint64_t(s >> 64)) * f.significand;
    const u128 b = u128(uint64_t(s)) * f.significand;
    const u128 top = a + (b >> 64);  // in [2^126, 2^128)
    if (top >> 127) return {negative, 63 - int(f.shift), top};
    return {negative, 62 - int(f.shift), top << 1 | (uint64_t(b) >> 63)};
}

inline uint64_t high(uint64_t tau, uint64_t x) { return uint64_t((u128(tau) * x) >> 64); }
inline u128 high(uint64_t tau, u128 x) {
    return u128(tau) * uint64_t(x >> 64) + ((u128(tau) * uint64_t(x)) >> 64);
}

// |f| >= 2^-9: 2^f - 1 = (2^(j/256) - 1) + 2^(j/256) (2^t - 1), |t| <= 2^-9,
// in fixed point at scale 2^-128 within 1.7 units, then normalised by a
// shift of at most 10 bits.
inline Approximation approximate(bool negative, Magnitude f) {
    if (f.shift >= 73) [[unlikely]] return approximate_relative(negative, f);
    // |f| >= 2^-9, so f is a multiple of 2^-61: exact at scale 2^-62.
    const int64_t whole = int64_t(f.significand >> (f.shift - 62));
    const int64_t fixed = negative ? -whole : whole;
    const int64_t j = (fixed + (int64_t(1) << 53)) >> 54;
    if (j == 0) [[unlikely]] return approximate_relative(negative, f);
    const int64_t t = fixed - j * (int64_t(1) << 54);  // |t| <= 2^53
    const Power& power = kPowers[j + 128];

    // tau = |t| * 2^72 <= 2^63. The sign enters through a mask, so that the
    // Horner steps c + t p and c - |t| p cost the same.
    const uint64_t sign = uint64_t(t >> 63);
    const uint64_t tau = ((uint64_t(t) ^ sign) - sign) << 10;
    const u128 wide_sign = u128(-__int128(sign & 1));
    // Each step is within 3 units of its own scale; the error of step k
    // weighs |t|^(k-1), so the sum is within 2^-125.4 of (2^t - 1)/t.
    uint64_t q = kScaledSeriesTail[4];
    q = kScaledSeriesTail[3] + ((high(tau, q) ^ sign) - sign);
    q = kScaledSeriesTail[2] + ((high(tau, q) ^ sign) - sign);
    q = kScaledSeriesTail[1] + ((high(tau, q) ^ sign) - sign);
    q = kScaledSeriesTail[0] + ((high(tau, q) ^ sign) - sign);
    u128 p = kScaledSeries[5].value() + ((u128(high(tau, q)) ^ wide_sign) - wide_sign);
    p = kScaledSeries[4].value() + ((high(tau, p) ^ wide_sign) - wide_sign);
    p = kScaledSeries[3].value() + ((high(tau, p) ^ wide_sign) - wide_sign);
    p = kScaledSeries[2].value() + ((high(tau, p) ^ wide_sign) - wide_sign);
    p = kScaledSeries[1].value() + ((high(tau, p) ^ wide_sign) - wide_sign);
    p = kScaledSeries[0].value() + ((high(tau, p) ^ wide_sign) - wide_sign);
    const u128 e = high(tau, p);  // |t| (2^t - 1)/t at scale 2^-136

    const u128 pw = power.value.value();
    const uint64_t ph = uint64_t(pw >> 64), pl = uint64_t(pw);
    const uint64_t eh = uint64_t(e >> 64), el = uint64_t(e);
    const u128 product = u128(ph) * eh + ((u128(ph) * el) >> 64) + ((u128(pl) * eh) >> 64);
    const u128 pe = product >> 7;  // 2^(j/256) |2^t - 1| at scale 2^-128, within 1.1 units
    const u128 r = power.less_one.value() + ((pe ^ wide_sign) - wide_sign);

    const bool r_negative = (r >> 127) != 0;
    const u128 magnitude = r_negative ? 0 - r : r;  // in [2^118, 2^127)
    const int lz = std::countl_zero(uint64_t(magnitude >> 64));
    return {r_negative, -1 - lz, magnitude << lz};
}

// ---- the full series in N-limb fixed point, limbs least significant first ----

template <int N>
using Limbs = std::array<uint64_t, N>;

template <int N>
Limbs<N> mul_top(const Limbs<N>& a, const Limbs<N>& b) {  // floor(a * b / 2^(64N))
    std::array<uint64_t, 2 * N> p{};
    for (int i = 0; i < N; ++i) {
        uint64_t carry = 0;
        for (int k = 0; k < N; ++k) {
            const u128 v = u128(a[i]) * b[k] + p[i + k] + carry;
            p[i + k] = uint64_t(v);
            carry = uint64_t(v >> 64);
        }
        p[i + N] = carry;
    }
    Limbs<N> r;
    for (int i = 0; i < N; ++i) r[i] = p[i + N];
    return r;
}

template <int N>
Limbs<N> div_small(const Limbs<N>& a, uint64_t d) {
    Limbs<N> r;
    u128 rem = 0;
    for (int i = N - 1; i >= 0; --i) {
        const u128 v = rem << 64 | a[i];
        r[i] = uint64_t(v / d);
        rem = v % d;
    }
    return r;
}

template <int N>
Limbs<N> add_or_subtract(const Limbs<N>& a, const Limbs<N>& b, bool subtract) {
    Limbs<N> r;
    uint64_t carry = 0;
    for (int i = 0; i < N; ++i) {
        if (subtract) {
            const uint64_t d = a[i] - b[i];
            const uint64_t borrow = (a[i] < b[i]) | (d < carry);
            r[i] = d - carry;
            carry = borrow;
        } else {
            const u128 v = u128(a[i]) + b[i] + carry;
            r[i] = uint64_t(v);
            carry = uint64_t(v >> 64);
        }
    }
    return r;
}

// m * a as N + 1 limbs.
template <int N>
std::array<uint64_t, N + 1> mul_word(const Limbs<N>& a, uint64_t m) {
    std::array<uint64_t, N + 1> r;
    uint64_t carry = 0;
    for (int i = 0; i < N; ++i) {
        const u128 v = u128(a[i]) * m + carry;
        r[i] = uint64_t(v);
        carry = uint64_t(v >> 64);
    }
    r[N] = carry;
    return r;
}

template <int L>
std::array<uint64_t, L> shift_right(const std::array<uint64_t, L>& a, unsigned s) {
    std::array<uint64_t, L> r{};
    const unsigned words = s / 64, bits = s % 64;
    for (unsigned i = 0; i + words < unsigned(L); ++i) {
        uint64_t v = a[i + words] >> bits;
        if (bits != 0 && i + words + 1 < unsigned(L)) v |= a[i + words + 1] << (64 - bits);
        r[i] = v;
    }
    return r;
}

template <int L>
std::array<uint64_t, L> shift_left(const std::array<uint64_t, L>& a, unsigned s) {  // s < 64
    std::array<uint64_t, L> r;
    for (int i = L - 1; i >= 0; --i) {
        r[i] = a[i] << s;
        if (s != 0 && i > 0) r[i] |= a[i - 1] >> (64 - s);
    }
    return r;
}

// The series 2^f - 1 = f ln2 (1 + u/2 (1 + u/3 (1 + ...))), u = f ln2, with
// 64N fraction bits. False when the result lies too near a midpoint to be
// sure at this width.
template <int N>
bool wide_series(bool negative, uint64_t bits, Extended& out) {
    const uint32_t field = uint32_t(bits >> 52) & 0x7ff;
    uint64_t m = bits & ((uint64_t(1) << 52) - 1);
    int e = -1074;
    if (field != 0) {
        m |= uint64_t(1) << 52;
        e = int(field) - 1075;
    }
    const int normalise = std::countl_zero(m) - 11;  // a 53-bit m, also for subnormals
    m <<= normalise;
    e -= normalise;
    Limbs<N> ln2;
    for (int i = 0; i < N; ++i) ln2[i] = kLn2Limbs[N - 1 - i];

    // u at scale 2^-64N; |f| <= 1/2 makes e <= -53.
    const auto wide_u = shift_right<N + 1>(mul_word<N>(ln2, m), unsigned(-e));
    Limbs<N> u;
    for (int i = 0; i < N; ++i) u[i] = wide_u[i];

    // q at scale 2^-(64N - 2): every partial value lies in (0.8, 1.2).
    Limbs<N> one{};
    one[N - 1] = uint64_t(1) << 62;
    Limbs<N> q = one;
    const int terms = 12 * N + 8;  // 0.35^K / K! < 2^-(64N + 8)
    for (int k = terms - 1; k >= 1; --k) {
        q = add_or_subtract<N>(one, div_small<N>(mul_top<N>(u, q), uint64_t(k) + 1), negative);
    }
    // m ln2 q: ln2 q lies in (0.58, 0.83), so the top bit is in limb N.
    auto x = mul_word<N>(mul_top<N>(ln2, q), m);
    const int lz = std::countl_zero(x[N]);
    x = shift_left<N + 1>(x, unsigned(lz));
    // value = x * 2^(e - 64N + 2 - lz), top bit 64N + 63.
    const int64_t exponent = int64_t(65) + e - lz;

    // The bits below the significand against the midpoint; "near" leaves a
    // margin of 2^-(64N - 128) of the result, far above the series' error.
    Limbs<N> rest, half{};
    for (int i = 0; i < N; ++i) rest[i] = x[i];
    half[N - 1] = uint64_t(1) << 63;
    bool greater = false;
    for (int i = N - 1; i >= 0; --i) {
        if (rest[i] != half[i]) {
            greater = rest[i] > half[i];
            break;
        }
    }
    const Limbs<N> distance = greater ? add_or_subtract<N>(rest, half, true)
                                      : add_or_subtract<N>(half, rest, true);
    bool near = true;
    for (int i = 2; i < N; ++i) near = near && distance[i] == 0;

    uint64_t significand = x[N];
    int64_t exp = exponent;
    if (greater) {
        ++significand;
        if (significand == 0) {
            significand = uint64_t(1) << 63;
            ++exp;
        }
    }
    out = Extended::make(negative, int32_t(exp), significand);
    return !near;
}

// The slow way, for the rare f whose fast result lies near a midpoint.
[[gnu::noinline]] Extended exp2m1_slow(bool negative, uint64_t bits, exp2m1_detail::Path& path) {
    Extended r;
    path = exp2m1_detail::Path::wide;
    if (wide_series<5>(negative, bits, r)) return r;
    // A doubt at 576 bits would need 2^f - 1 within 2^-511 of a midpoint;
    // the rounding found there stands.
    path = exp2m1_detail::Path::wider;
    wide_series<9>(negative, bits, r);
    return r;
}

inline Extended exp2m1_with(double f, int margin_bits, exp2m1_detail::Path& path) {
    const uint64_t bits = std::bit_cast<uint64_t>(f);
    const bool negative = (bits >> 63) != 0;
    path = exp2m1_detail::Path::fast;
    if ((bits << 1) == 0) [[unlikely]] return Extended::zero();
    const Approximation a = approximate(negative, magnitude_of(bits));
    const uint64_t below = uint64_t(a.x);
    constexpr uint64_t half = uint64_t(1) << 63;
    const uint64_t distance = below > half ? below - half : half - below;
    if (distance <= (uint64_t(1) << margin_bits)) [[unlikely]] {
        return exp2m1_slow(negative, bits, path);
    }
    // The rounding: up when above the midpoint; all ones wrap to the next power of two.
    const uint64_t up = below > half;
    const uint64_t significand = uint64_t(a.x >> 64) + up;
    const uint64_t carry = significand == 0;
    return Extended::make(a.negative, a.exponent + int(carry), significand | (carry << 63));
}

}  // namespace

namespace exp2m1_detail {

Traced exp2m1_traced(double f, int margin_bits) {
    Path path;
    const Extended r = exp2m1_with(f, margin_bits, path);
    return {r, path};
}

bool exp2m1_series(double f, int limbs, Extended& out) {
    const uint64_t bits = std::bit_cast<uint64_t>(f);
    const bool negative = (bits >> 63) != 0;
    if ((bits << 1) == 0) {
        out = Extended::zero();
        return true;
    }
    return limbs <= 5 ? wide_series<5>(negative, bits, out) : wide_series<9>(negative, bits, out);
}

}  // namespace exp2m1_detail

// exp2m1_split takes f = j/256 + t, |t| <= 2^-9, T = 2^(j/256):
//   2^f - 1 = (T - 1) + T ln2 t + T t^2 Q(t),
//   Q(t) = ln2^2/2 + ln2^3/6 t + ln2^4/24 t^2 + ln2^5/120 t^3 + ...
// The first two terms are integers, the third (below 2^-19.5) a double.
// Its errors in units of 2^-64:
//   T - 1 rounded to nearest                                 <= 0.5
//   T ln2 rounded at 2^-63, times |t| <= 2^-9                <= 0.002
//   the lower half of the product T ln2 t dropped            <  1
//   Q cut after t^3: the rest is below T (ln2 |t|)^6 / 719   <= 0.224
//   T, the coefficients and the operations rounded to double,
//     together 7.01 * 2^-53 of T t^2 Q <= 2^-19.55           <= 0.019
//   the third term converted toward zero                     <  1
// Together below 2.75. The 64-bit rounding of r adds at most 2^-66 (0.25),
// so 1 + r and the approximation round alike unless the approximation lies
// within 3 units of a midpoint. The products of the double steps stay far
// inside the normal range for all the powers of two in kQuadratic.
namespace exp2m1_detail {

const Step kSteps[257] = {
    {-0x4afb0ccc06219b7c, 0x3ebc8ca6f5720d5c, 0x1.6a09e667f3bcdp-1},
    {-0x4a7d682c57460f2e, 0x3ee8180fb2a87640, 0x1.6b052fa75173ep-1},
    {-0x49ff6c57a12a0894, 0x3f13c1b1b3c45e6b, 0x1.6c012750bdabfp-1},
    {-0x498119115c4dd471, 0x3f3f89a1f31a6c26, 0x1.6cfdcddd47645p-1},
    {-0x49026e1cd72e886f, 0x3f6b6ff5798ebef3, 0x1.6dfb23c651a2fp-1},
    {-0x48836b3d3628da17, 0x3f9774c15e9f0abe, 0x1.6ef9298593ae5p-1},
    {-0x48041035735be184, 0x3fc3981ac86cba13, 0x1.6ff7df9519484p-1},
    {-0x47845cc85e8bc7cc, 0x3fefda16ebc71759, 0x1.70f7466f42e87p-1},
    {-0x470450b89d046117, 0x401c3acb0c357d1c, 0x1.71f75e8ec5f74p-1},
    {-0x4683ebc8a97bb241, 0x4048ba4c7c018d6a, 0x1.72f8286ead08ap-1},
    {-0x46032dbad3f46215, 0x407558b09c417046, 0x1.73f9a48a58174p-1},
    {-0x4582165141a015f7, 0x40a2160cdce2193b, 0x1.74fbd35d7cbfdp-1},
    {-0x4500a54decc1ba05, 0x40cef276bcb19408, 0x1.75feb564267c9p-1},
    {-0x447eda72a48fb491, 0x40fbee03c969587c, 0x1.77024b1ab6e09p-1},
    {-0x43fcb5810d1604f3, 0x412908c99fb8a576, 0x1.780694fde5d3fp-1},
    {-0x437a363a9f184d97, 0x415642ddeb4ee318, 0x1.790b938ac1cf6p-1},
    {-0x42f75c60a7f3c941, 0x41839c5666e60c2d, 0x1.7a11473eb0187p-1},
    {-0x427427b449812b7d, 0x41b11548dc4d1ece, 0x1.7b17b0976cfdbp-1},
    {-0x41f097f679f66c1e, 0x41deadcb2472943c, 0x1.7c1ed0130c132p-1},
    {-0x416cace803c87dc8, 0x420c65f3276ee00c, 0x1.7d26a62ff86fp-1},
    {-0x40e86649858cef7d, 0x423a3dd6dc8ef68f, 0x1.7e2f336cf4e62p-1},
    {-0x4063c3db71db7908, 0x4268358c4a5eda90, 0x1.7f3878491c491p-1},
    {-0x3fdec55e0f2f7250, 0x42964d2986b43263, 0x1.80427543e1a12p-1},
    {-0x3f596a9177c93573, 0x42c484c4b6b8e44b, 0x1.814d2add106d9p-1},
    {-0x3ed3b335998f6baa, 0x42f2dc740ef5ba41, 0x1.82589994cce13p-1},
    {-0x3e4d9f0a35f044cd, 0x4321544dd35d0d19, 0x1.8364c1eb941f7p-1},
    {-0x3dc72dcee1c2998d, 0x434fec6857557712, 0x1.8471a4623c7adp-1},
    {-0x3d405f430526f837, 0x437ea4d9fdc48dd2, 0x1.857f4179f5b21p-1},
    {-0x3cb93325db689bf9, 0x43ad7db93919a3d2, 0x1.868d99b4492edp-1},
    {-0x3c31a93672de4ea3, 0x43dc771c8b589145, 0x1.879cad931a436p-1},
    {-0x3ba9c133accb34cd, 0x440b911a86248478, 0x1.88ac7d98a6699p-1},
    {-0x3b217adc3d3f8456, 0x443acbc9cacad9b5, 0x1.89bd0a478580fp-1},
    {-0x3a98d5eeaaf92523, 0x446a27410a4dfaa9, 0x1.8ace5422aa0dbp-1},
    {-0x3a0fd2294f443c27, 0x4499a39705704560, 0x1.8be05bad61778p-1},
    {-0x39866f4a55dba087, 0x44c940e28cbefac5, 0x1.8cf3216b5448cp-1},
    {-0x38fcad0fbcc93ae2, 0x44f8ff3a809d34c2, 0x1.8e06a5e0866d9p-1},
    {-0x38728b3754464ea3, 0x4528deb5d14ee3f7, 0x1.8f1ae99157736p-1},
    {-0x37e8097ebe9bad4e, 0x4558df6b7f03d515, 0x1.902fed0282c8ap-1},
    {-0x375d27a37001d3bb, 0x4589017299e2bddb, 0x1.9145b0b91ffc6p-1},
    {-0x36d1e562ae80f134, 0x45b944e2421451c6, 0x1.925c353aa2fe2p-1},
    {-0x3646427991d0d85d, 0x45e9a9d1a7ce5e66, 0x1.93737b0cdc5e5p-1},
    {-0x35ba3ea50338d9dc, 0x461a30580b5eef79, 0x1.948b82b5f98e5p-1},
    {-0x352dd9a1bd6f88b2, 0x464ad88cbd377ab2, 0x1.95a44cbc8520fp-1},
    {-0x34a1132c4c7a6837, 0x467ba2871df8134b, 0x1.96bdd9a7670b3p-1},
    {-0x3413eb010d8d83a3, 0x46ac8e5e9e7aa558, 0x1.97d829fde4e5p-1},
    {-0x338660dc2eeaef1b, 0x46dd9c2abfde38ed, 0x1.98f33e47a22a2p-1},
    {-0x32f87479afc2322e, 0x470ecc0313923d0b, 0x1.9a0f170ca07bap-1},
    {-0x326a2595600f9bbb, 0x47401dff3b61da69, 0x1.9b2bb4d53fe0dp-1},
    {-0x31db73eae07b7f1c, 0x47719236e97f4e1d, 0x1.9c49182a3f09p-1},
    {-0x314c5f35a2395aa3, 0x47a328c1e08f4c1d, 0x1.9d674194bb8d5p-1},
    {-0x30bce730e6e6e73f, 0x47d4e1b7f3b469b0, 0x1.9e86319e32323p-1},
    {-0x302d0b97c06b114b, 0x4806bd31069a8fc6, 0x1.9fa5e8d07f29ep-1},
    {-0x2f9ccc2510d4da6b, 0x4838bb450d827542, 0x1.a0c667b5de565p-1},
    {-0x2f0c28938a3a2473, 0x486adc0c0d4d213e, 0x1.a1e7aed8eb8bbp-1},
    {-0x2e7b209dae96653a, 0x489d1f9e1b87754e, 0x1.a309bec4a2d33p-1},
    {-0x2de9b3fdcfa94355, 0x48cf86135e75bfbb, 0x1.a42c980460ad8p-1},
    {-0x2d57e26e0ed51ba6, 0x49020f840d1f55d5, 0x1.a5503b23e255dp-1},
    {-0x2cc5aba85cfd6fac, 0x4934bc086f5a3646, 0x1.a674a8af46052p-1},
    {-0x2c330f667a653c87, 0x49678bb8ddd6b380, 0x1.a799e1330b358p-1},
    {-0x2ba00d61f68d3a9f, 0x499a7eadc22b2640, 0x1.a8bfe53c12e59p-1},
    {-0x2b0ca554301205e1, 0x49cd94ff96dfa830, 0x1.a9e6b5579fdbfp-1},
    {-0x2a78d6f6548a2e76, 0x4a00cec6e779d6ad, 0x1.ab0e521356ebap-1},
    {-0x29e4a201606431f9, 0x4a342c1c50889dbc, 0x1.ac36bbfd3f37ap-1},
    {-0x2950062e1ec45d02, 0x4a67ad187fb00b23, 0x1.ad5ff3a3c2774p-1},
    {-0x28bb03352962950c, 0x4a9b51d433b529c2, 0x1.ae89f995ad3adp-1},
    {-0x282598cee8680a96, 0x4acf1a683c89e523, 0x1.afb4ce622f2ffp-1},
    {-0x278fc6b3924cd37c, 0x4b0306ed7b58f547, 0x1.b0e07298db666p-1},
    {-0x26f98c9b2bb56d64, 0x4b37177ce291d2c0, 0x1.b20ce6c9a8952p-1},
    {-0x2662ea3d8750284a, 0x4b6b4c2f75f4b311, 0x1.b33a2b84f15fbp-1},
    {-0x25cbdf5245b278fc, 0x4b9fa51e4a9e8d63, 0x1.b468415b749b1p-1},
    {-0x25346b90d536338e, 0x4bd422628715278d, 0x1.b59728de5593ap-1},
    {-0x249c8eb071d6adab, 0x4c08c41563532b86, 0x1.b6c6e29f1c52ap-1},
    {-0x24044868250dc8ab, 0x4c3d8a5028d44524, 0x1.b7f76f2fb5e47p-1},
    {-0x236b986ec5b0e36e, 0x4c72752c32a1485e, 0x1.b928cf22749e4p-1},
    {-0x22d27e7af7cdb3e0, 0x4ca784c2ed5c5fe4, 0x1.ba5b030a1064ap-1},
    {-0x2238fa432c870810, 0x4cdcb92dd74d4440, 0x1.bb8e0b79a6f1fp-1},
    {-0x219f0b7da1f16edc, 0x4d121286806d7b64, 0x1.bcc1e904bc1d2p-1},
    {-0x2104b1e062efc80e, 0x4d4790e68a74a0bd, 0x1.bdf69c3f3a207p-1},
    {-0x2069ed21470fbbe0, 0x4d7d3467a8e4b5d0, 0x1.bf2c25bd71e09p-1},
    {-0x1fcebcf5f26619d9, 0x4db2fd23a1167b5a, 0x1.c06286141b33dp-1},
    {-0x1f332113d56b1eef, 0x4de8eb344a45d30c, 0x1.c199bdd85529cp-1},
    {-0x1e9719302cd6a2dd, 0x4e1efeb38d9e29d9, 0x1.c2d1cd9fa652cp-1},
    {-0x1dfaa500017c2c97, 0x4e5537bb6646eae4, 0x1.c40ab5fffd07ap-1},
    {-0x1d5dc4382826edda, 0x4e8b9665e16ffb10, 0x1.c544778fafb22p-1},
    {-0x1cc0768d4175a5af, 0x4ec21acd1e5e3d3d, 0x1.c67f12e57d14bp-1},
    {-0x1c22bbb3b9b669e7, 0x4ef8c50b4e781f37, 0x1.c7ba88988c933p-1},
    {-0x1b84935fc8c25773, 0x4f2f953ab5522f4f, 0x1.c8f6d9406e7b5p-1},
    {-0x1ae5fd4571d9297f, 0x4f668b75a8bbbac2, 0x1.ca3405751c4dbp-1},
    {-0x1a46f918837cb758, 0x4f9da7d690cb74d5, 0x1.cb720dcef9069p-1},
    {-0x19a7868c974c58e9, 0x4fd4ea77e7ec26bb, 0x1.ccb0f2e6d1675p-1},
    {-0x1907a55511e031de, 0x500c53743ae9684f, 0x1.cdf0b555dc3fap-1},
    {-0x1867552522a46341, 0x5043e2e628fc619e, 0x1.cf3155b5bab74p-1},
    {-0x17c695afc3b42398, 0x507b98e863d8954c, 0x1.d072d4a07897cp-1},
    {-0x172566a7b9b4bd55, 0x50b37595afb8b3db, 0x1.d1b532b08c968p-1},
    {-0x1683c7bf93b073a9, 0x50eb7908e36b77d7, 0x1.d2f87080d89f2p-1},
    {-0x15e1b8a9aaf14d85, 0x5123a35ce8608af1, 0x1.d43c8eacaa1d6p-1},
    {-0x153f391822dbc6d1, 0x515bf4acbab5740b, 0x1.d5818dcfba487p-1},
    {-0x149c48bce8c967c0, 0x51946d1369428e42, 0x1.d6c76e862e6d3p-1},
    {-0x13f8e749b3e34224, 0x51cd0cac15a808f2, 0x1.d80e316c98398p-1},
    {-0x1355147004fc54bf, 0x5205d391f45af0c2, 0x1.d955d71ff6075p-1},
    {-0x12b0cfe1266bd47c, 0x523ec1e04cb241be, 0x1.da9e603db3285p-1},
    {-0x120c194e2be75b6f, 0x5277d7b278f40285, 0x1.dbe7cd63a8315p-1},
    {-0x1166f067f25cfda5, 0x52b11523e6626886, 0x1.dd321f301b46p-1},
    {-0x10c154df1fcd4395, 0x52ea7a5015490569, 0x1.de7d5641c0658p-1},
    {-0x101b466423250a35, 0x532407529909fd96, 0x1.dfc97337b9b5fp-1},
    {-0x0f74c4a734174896, 0x535dbc47182b47e6, 0x1.e11676b197d17p-1},
    {-0x0ecdcf5852f6baf7, 0x539799494c63f690, 0x1.e264614f5a129p-1},
    {-0x0e266627488f733f, 0x53d19e7502a98942, 0x1.e3b333b16ee12p-1},
    {-0x0d7e88c3a6004ec6, 0x540bcbe61b3d4880, 0x1.e502ee78b3ff6p-1},
    {-0x0cd636dcc4945164, 0x544621b889b9aa4a, 0x1.e653924676d76p-1},
    {-0x0c2d7021c59be5a5, 0x5480a008551fc007, 0x1.e7a51fbc74c83p-1},
    {-0x0b84344192460221, 0x54bb46f197e4adca, 0x1.e8f7977cdb74p-1},
    {-0x0ada82eadb7933d4, 0x54f616907fff2ae9, 0x1.ea4afa2a490dap-1},
    {-0x0a305bcc19ac8d70, 0x55310f014ef50bf6, 0x1.eb9f4867cca6ep-1},
    {-0x0985be938cc07b92, 0x556c306059e8d620, 0x1.ecf482d8e67f1p-1},
    {-0x08daaaef3bd77dc7, 0x55a77aca09a75bfd, 0x1.ee4aaa218851p-1},
    {-0x082f208cf52ec447, 0x55e2ee5adab563c5, 0x1.efa1bee615a27p-1},
    {-0x07831f1a4df6b264, 0x561e8b2f5d5d570d, 0x1.f0f9c1cb6412ap-1},
    {-0x06d6a644a22b458c, 0x565a516435bcfbfc, 0x1.f252b376bba97p-1},
    {-0x0629b5b9146c60cb, 0x569641161bd33808, 0x1.f3ac948dd7274p-1},
    {-0x057c4d248dd5fcc6, 0x56d25a61db8ddc40, 0x1.f50765b6e454p-1},
    {-0x04ce6c33bdd83c0c, 0x570e9d6454d77b2d, 0x1.f6632798844f8p-1},
    {-0x042012931a0f63b7, 0x574b0a3a7ba54846, 0x1.f7bfdad9cbe14p-1},
    {-0x03713feede1bb845, 0x5787a1015805010c, 0x1.f91d802243c89p-1},
    {-0x02c1f3f30b793e8b, 0x57c461d6062adfcd, 0x1.fa7c1819e90d8p-1},
    {-0x02122e4b695760cb, 0x58014cd5b67f9811, 0x1.fbdba3692d514p-1},
    {-0x0161eea3847077b4, 0x583e621dadae5cbe, 0x1.fd3c22b8f71f1p-1},
    {-0x00b134a6aee1375b, 0x587ba1cb44b2effc, 0x1.fe9d96b2a23d9p-1},
    {0x0000000000000000, 0x58b90bfbe8e7bcd6, 0x1p+0},
    {0x00b1afa5abcbed61, 0x58f6a0cd1c13faa6, 0x1.00b1afa5abcbfp+0},
    {0x0163da9fb33356d8, 0x5934605c7479da53, 0x1.0163da9fb3335p+0},
    {0x02168143b0280da8, 0x59724ac79ce4bd67, 0x1.02168143b0281p+0},
    {0x02c9a3e778060ee7, 0x59b0602c54b776fc, 0x1.02c9a3e778061p+0},
    {0x037d42e11bbcc0ab, 0x59eea0a86ffa9696, 0x1.037d42e11bbccp+0},
    {0x04315e86e7f84bd7, 0x5a2d0c59d76abce2, 0x1.04315e86e7f85p+0},
    {0x04e5f72f654b1298, 0x5a6ba35e8886fa6f, 0x1.04e5f72f654b1p+0},
    {0x059b0d31585743ae, 0x5aaa65d4959f3857, 0x1.059b0d3158574p+0},
    {0x0650a0e3c1f88a8d, 0x5ae953da25e2aaef, 0x1.0650a0e3c1f89p+0},
    {0x0706b29ddf6ddc6e, 0x5b286d8d756e4e7d, 0x1.0706b29ddf6dep+0},
    {0x07bd42b72a836264, 0x5b67b30cd55b6df7, 0x1.07bd42b72a836p+0},
    {0x0874518759bc808c, 0x5ba72476abce33e4, 0x1.0874518759bc8p+0},
    {0x092bdf66607dfa60, 0x5be6c1e974044546, 0x1.092bdf66607ep+0},
    {0x09e3ecac6f383452, 0x5c268b83be6366bb, 0x1.09e3ecac6f383p+0},
    {0x0a9c79b1f39192ba, 0x5c66816430882bb9, 0x1.0a9c79b1f3919p+0},
    {0x0b5586cf9890f62a, 0x5ca6a3a98554b004, 0x1.0b5586cf9890fp+0},
    {0x0c0f145e46c8553e, 0x5ce6f2728cff5b59, 0x1.0c0f145e46c85p+0},
    {0x0cc922b7247f7408, 0x5d276dde2d21af58, 0x1.0cc922b7247f7p+0},
    {0x0d83b23395deb910, 0x5d68160b60c71fb8, 0x1.0d83b23395decp+0},
    {0x0e3ec32d3d1a2020, 0x5da8eb19387bf4c2, 0x1.0e3ec32d3d1a2p+0},
    {0x0efa55fdfa9c4ad9, 0x5de9ed26da5c382a, 0x1.0efa55fdfa9c5p+0},
    {0x0fb66affed31af23, 0x5e2b1c538222ac3a, 0x1.0fb66affed31bp+0},
    {0x1073028d7233e3a9, 0x5e6c78be8137cd68, 0x1.1073028d7233ep+0},
    {0x11301d0125b50a4f, 0x5eae02873ec0de55, 0x1.11301d0125b51p+0},
    {0x11edbab5e2ab58d7, 0x5eefb9cd37aefe37, 0x1.11edbab5e2ab6p+0},
    {0x12abdc06c31cbfb9, 0x5f319eaffece49c7, 0x1.12abdc06c31ccp+0},
    {0x136a814f204aaf47, 0x5f73b14f3cd506a4, 0x1.136a814f204abp+0},
    {0x1429aaea92ddfb34, 0x5fb5f1cab072d945, 0x1.1429aaea92dep+0},
    {0x14e95934f312dc8e, 0x5ff860422e600578, 0x1.14e95934f312ep+0},
    {0x15a98c8a58e51248, 0x603afcd5a16cb976, 0x1.15a98c8a58e51p+0},
    {0x166a45471c3c2064, 0x607dc7a50a906391, 0x1.166a45471c3c2p+0},
    {0x172b83c7d517adce, 0x60c0c0d080f91290, 0x1.172b83c7d517bp+0},
    {0x17ed48695bbc010a, 0x6103e878321ae0ae, 0x1.17ed48695bbcp+0},
    {0x18af9388c8de9bbc, 0x61473ebc61bf6953, 0x1.18af9388c8deap+0},
    {0x1972658375d2f52b, 0x618ac3bd6a154982, 0x1.1972658375d2fp+0},
    {0x1a35beb6fcb753cb, 0x61ce779bbbbfab0f, 0x1.1a35beb6fcb75p+0},
    {0x1af99f8138a1c5f0, 0x62125a77dde5da9c, 0x1.1af99f8138a1cp+0},
    {0x1bbe084045cd39ab, 0x62566c726e42e866, 0x1.1bbe084045cd4p+0},
    {0x1c82f95281c6b402, 0x629aadac213553f1, 0x1.1c82f95281c6bp+0},
    {0x1d4873168b9aa780, 0x62df1e45c1cec28e, 0x1.1d4873168b9aap+0},
    {0x1e0e75eb44026a41, 0x6323be6031e3c0c8, 0x1.1e0e75eb44027p+0},
    {0x1ed5022fcd91cb88, 0x63688e1c6a1b8ecb, 0x1.1ed5022fcd91dp+0},
    {0x1f9c18438ce4c903, 0x63ad8d9b79fff7b5, 0x1.1f9c18438ce4dp+0},
    {0x2063b88628cd63b9, 0x63f2bcfe880d33ef, 0x1.2063b88628cd6p+0},
    {0x212be3578a8194d6, 0x64381c66d1c1d686, 0x1.212be3578a819p+0},
    {0x21f49917ddc96255, 0x647dabf5abaec599, 0x1.21f49917ddc96p+0},
    {0x22bdda27912d13a7, 0x64c36bcc81873dd7, 0x1.22bdda27912d1p+0},
    {0x2387a6e75623866c, 0x65095c0cd630e11b, 0x1.2387a6e756238p+0},
    {0x2451ffb82140a35a, 0x654f7cd843d3d030, 0x1.2451ffb82140ap+0},
    {0x251ce4fb2a63f358, 0x6595ce507beacfc2, 0x1.251ce4fb2a63fp+0},
    {0x25e85711ece754f8, 0x65dc50974753787e, 0x1.25e85711ece75p+0},
    {0x26b4565e27cdd258, 0x662303ce865e7274, 0x1.26b4565e27cddp+0},
    {0x2780e341ddf29782, 0x6669e81830dfbbbc, 0x1.2780e341ddf29p+0},
    {0x284dfe1f5638096d, 0x66b0fd96563efa68, 0x1.284dfe1f56381p+0},
    {0x291ba7591bb6fda6, 0x66f8446b1d87d9c3, 0x1.291ba7591bb7p+0},
    {0x29e9df51fdee12c2, 0x673fbcb8c57a72f7, 0x1.29e9df51fdee1p+0},
    {0x2ab8a66d10f129aa, 0x678766a1a49bc10e, 0x1.2ab8a66d10f13p+0},
    {0x2b87fd0dad98ffde, 0x67cf424829462060, 0x1.2b87fd0dad99p+0},
    {0x2c57e39771b2eac0, 0x68174fced9b9d978, 0x1.2c57e39771b2fp+0},
    {0x2d285a6e4030b401, 0x685f8f58542db770, 0x1.2d285a6e4030bp+0},
    {0x2df961f641589746, 0x68a801074edfa9d4, 0x1.2df961f641589p+0},
    {0x2ecafa93e2f5611d, 0x68f0a4fe9825720d, 0x1.2ecafa93e2f56p+0},
    {0x2f9d24abd886af56, 0x69397b61167d5c62, 0x1.2f9d24abd886bp+0},
    {0x306fe0a31b7152df, 0x69828451c89f0493, 0x1.306fe0a31b715p+0},
    {0x31432edeeb2fd32b, 0x69cbbff3c58c2618, 0x1.31432edeeb2fdp+0},
    {0x32170fc4cd831354, 0x6a152e6a3ca1780a, 0x1.32170fc4cd831p+0},
    {0x32eb83ba8ea318ef, 0x6a5ecfd875a794c4, 0x1.32eb83ba8ea32p+0},
    {0x33c08b26416ff4ca, 0x6aa8a461d0e3ed3a, 0x1.33c08b26416ffp+0},
    {0x3496266e3fa2cd95, 0x6af2ac29c729c817, 0x1.3496266e3fa2dp+0},
    {0x356c55f929ff0c94, 0x6b3ce753e9eb4ca7, 0x1.356c55f929ff1p+0},
    {0x36431a2de883ac7a, 0x6b875603e34a9995, 0x1.36431a2de883bp+0},
    {0x371a7373aa9caa71, 0x6bd1f85d762ae785, 0x1.371a7373aa9cbp+0},
    {0x37f26231e7549983, 0x6c1cce847e41b795, 0x1.37f26231e754ap+0},
    {0x38cae6d05d86585b, 0x6c67d89cf0280dc3, 0x1.38cae6d05d866p+0},
    {0x39a401b7140ee996, 0x6cb316cad96bb755, 0x1.39a401b7140efp+0},
    {0x3a7db34e59ff6ea2, 0x6cfe893260a09d36, 0x1.3a7db34e59ff7p+0},
    {0x3b57fbfec6cf4553, 0x6d4a2ff7c5722255, 0x1.3b57fbfec6cf4p+0},
    {0x3c32dc313a8e4840, 0x6d960b3f60b48e20, 0x1.3c32dc313a8e5p+0},
    {0x3d0e544ede1731ff, 0x6de21b2da4768306, 0x1.3d0e544ede173p+0},
    {0x3dea64c12342235b, 0x6e2e5fe71c128126, 0x1.3dea64c123422p+0},
    {0x3ec70df1c5174ca1, 0x6e7ad9906c407517, 0x1.3ec70df1c5175p+0},
    {0x3fa4504ac801ba0c, 0x6ec7884e532752ee, 0x1.3fa4504ac801cp+0},
    {0x40822c367a02437c, 0x6f146c45a86ebd70, 0x1.40822c367a024p+0},
    {0x4160a21f72e29f84, 0x6f61859b5d50b98e, 0x1.4160a21f72e2ap+0},
    {0x423fb270946899ee, 0x6faed4747cab6e27, 0x1.423fb2709468ap+0},
    {0x431f5d950a896dc7, 0x6ffc58f62b12f018, 0x1.431f5d950a897p+0},
    {0x43ffa3f84b9d4310, 0x704a1345a6e31aa9, 0x1.43ffa3f84b9d4p+0},
    {0x44e086061892d031, 0x7098038848517465, 0x1.44e086061892dp+0},
    {0x45c2042a7d231f3d, 0x70e629e3817f204b, 0x1.45c2042a7d232p+0},
    {0x46a41ed1d0057725, 0x7134867cde8adb86, 0x1.46a41ed1d0057p+0},
    {0x4786d668b32368f8, 0x7183197a05a30799, 0x1.4786d668b3237p+0},
    {0x486a2b5c13cd013c, 0x71d1e300b717c10d, 0x1.486a2b5c13cdp+0},
    {0x494e1e192aed1d8a, 0x7220e336cd6d02b3, 0x1.494e1e192aed2p+0},
    {0x4a32af0d7d3de673, 0x72701a423d6cd580, 0x1.4a32af0d7d3dep+0},
    {0x4b17dea6db7d6ddb, 0x72bf884916398cfb, 0x1.4b17dea6db7d7p+0},
    {0x4bfdad5362a271d4, 0x730f2d7181601063, 0x1.4bfdad5362a27p+0},
    {0x4ce41b817c114418, 0x735f09e1c2ea307c, 0x1.4ce41b817c114p+0},
    {0x4dcb299fddd0d63b, 0x73af1dc039710a19, 0x1.4dcb299fddd0dp+0},
    {0x4eb2d81d8abfeab7, 0x73ff69335e2f756b, 0x1.4eb2d81d8abffp+0},
    {0x4f9b2769d2ca6ad3, 0x744fec61c5148217, 0x1.4f9b2769d2ca7p+0},
    {0x508417f4531ee1a2, 0x74a0a7721cd60022, 0x1.508417f4531eep+0},
    {0x516daa2cf6641c11, 0x74f19a8b2f0315be, 0x1.516daa2cf6642p+0},
    {0x5257de83f4eeee36, 0x7542c5d3e016e1f9, 0x1.5257de83f4eefp+0},
    {0x5342b569d4f81df1, 0x759429732f8b2c5d, 0x1.5342b569d4f82p+0},
    {0x542e2f4f6ad272f2, 0x75e5c59037eb2188, 0x1.542e2f4f6ad27p+0},
    {0x551a4ca5d920ec53, 0x76379a522ee61cc5, 0x1.551a4ca5d920fp+0},
    {0x56070dde910d1bc1, 0x7689a7e065627eb1, 0x1.56070dde910d2p+0},
    {0x56f4736b527da66f, 0x76dbee62479090f0, 0x1.56f4736b527dap+0},
    {0x57e27dbe2c4cebd2, 0x772e6dff5cfd7701, 0x1.57e27dbe2c4cfp+0},
    {0x58d12d497c7fd253, 0x778126df48a62c36, 0x1.58d12d497c7fdp+0},
    {0x59c0827ff07cba07, 0x77d41929c90a8edf, 0x1.59c0827ff07ccp+0},
    {0x5ab07dd48542958d, 0x78274506b84078a4, 0x1.5ab07dd485429p+0},
    {0x5ba11fba87a02922, 0x787aaa9e0c06e42a, 0x1.5ba11fba87a03p+0},
    {0x5c9268a5946b701c, 0x78ce4a17d5d91ff8, 0x1.5c9268a5946b7p+0},
    {0x5d84590998b928ca, 0x7922239c43020ebb, 0x1.5d84590998b93p+0},
    {0x5e76f15ad21486ea, 0x797637539caf74db, 0x1.5e76f15ad2148p+0},
    {0x5f6a320dceb70cc3, 0x79ca85664805537e, 0x1.5f6a320dceb71p+0},
    {0x605e1b976dc08b07, 0x7a1f0dfcc63150f7, 0x1.605e1b976dc09p+0},
    {0x6152ae6cdf6f4793, 0x7a73d13fb47e2eac, 0x1.6152ae6cdf6f4p+0},
    {0x6247eb03a5584b1f, 0x7ac8cf57cc674c84, 0x1.6247eb03a5585p+0},
    {0x633dd1d1929fd612, 0x7b1e086de3ac39d8, 0x1.633dd1d1929fdp+0},
    {0x6434634ccc31fc77, 0x7b737caaec6453fe, 0x1.6434634ccc32p+0},
    {0x652b9febc8fb6947, 0x7bc92c37f5127272, 0x1.652b9febc8fb7p+0},
    {0x6623882552224912, 0x7c1f173e28b8a0a3, 0x1.6623882552225p+0},
    {0x671c1c70833f5c2f, 0x7c753de6ceebe577, 0x1.671c1c70833f6p+0},
    {0x68155d44ca973082, 0x7ccba05b4be81880, 0x1.68155d44ca973p+0},
    {0x690f4b19e9538301, 0x7d223ec520a3c501, 0x1.690f4b19e9538p+0},
    {0x6a09e667f3bcc909, 0x7d79194deae41ab8, 0x1.6a09e667f3bcdp+0},
};

[[gnu::noinline]] uint64_t one_plus_exp2m1_slow(int64_t j, int64_t t) {
    // At scale 2^-62 f is an integer of at most 53 significant bits.
    const int64_t fixed = j * (int64_t(1) << 54) + (t >> 2);
    return one_plus_bits(exp2m1(double(fixed) * 0x1p-62));
}

}  // namespace exp2m1_detail

uint64_t one_plus_bits(const Extended& r) {
    constexpr uint64_t one = uint64_t(1023) << 52;
    // Below 2^-55 r cannot move 1.
    if (!r.is_finite() || r.exponent < -55) return one;
    // At scale 2^-120 both 1 and r (lowest bit at least 2^-118) are exact,
    // and the sum lies in (2^119, 2^121).
    const u128 sum_one = u128(1) << 120;
    const u128 rr = u128(r.significand) << (r.exponent + 57);
    const u128 sum = r.negative ? sum_one - rr : sum_one + rr;
    const int top = 127 - std::countl_zero(uint64_t(sum >> 64));
    const int shift = top - 52;
    uint64_t q = uint64_t(sum >> shift);
    const u128 rest = sum & ((u128(1) << shift) - 1);
    const u128 half = u128(1) << (shift - 1);
    q += (rest > half) | ((rest == half) & (q & 1));
    // q includes the leading bit, so the binade 2^(top - 120) is one below
    // the field; a carry to 2^53 lands in the exponent.
    return (uint64_t(top - 120 + 1022) << 52) + q;
}

Extended exp2m1(double f) {
    exp2m1_detail::Path path;
    return exp2m1_with(f, exp2m1_detail::kFastMarginBits, path);
}

}  // namespace talpo
