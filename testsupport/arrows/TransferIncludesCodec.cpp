// Built as part of transfer/: the flux write sends what the codec layer's encoder made, so the
// codecs are in reach.
#include "codec/FluxWriteEncoder.h"
#include "transfer/FluxWrite.h"

namespace Tarvelin {

bool arrowCheckTransferSeesCodec(const FluxWriteRequest& request) { return request.intervals.empty(); }

}  // namespace Tarvelin
