// Writes the STEP model of the shipped appliance set
// (resources/appliances/morvel_basic/microwave.step): a microwave body with a
// door recess, made with OpenCASCADE and written by its STEP writer, so the
// set holds a solid model beside its meshes. Run it again to rebuild the file;
// tools/resources/make_appliance_models.py writes the meshes and the manifest.
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <Interface_Static.hxx>
#include <STEPControl_Writer.hxx>
#include <gp_Pnt.hxx>

#include <filesystem>
#include <iostream>

int main(int argc, char** argv) {
    const std::filesystem::path out =
        argc > 1 ? std::filesystem::path(argv[1])
                 : std::filesystem::path(MORVEL_SOURCE_DIR) / "resources/appliances/morvel_basic/microwave.step";
    // Millimetres, Z up, front toward -Y: 570 wide, 500 deep, 400 high (the
    // microwave cavity of the bundled kitchen's tower, which a STEP model,
    // imported at its own size, must fill), with a 5 mm deep door recess in
    // the front.
    const TopoDS_Shape body = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 570, 500, 400).Shape();
    const TopoDS_Shape recess = BRepPrimAPI_MakeBox(gp_Pnt(20, -1, 20), 410, 6, 360).Shape();
    const TopoDS_Shape model = BRepAlgoAPI_Cut(body, recess).Shape();
    Interface_Static::SetCVal("write.step.unit", "MM");
    STEPControl_Writer w;
    if (w.Transfer(model, STEPControl_AsIs) != IFSelect_RetDone || w.Write(out.string().c_str()) != IFSelect_RetDone) {
        std::cerr << "make_appliance_step: cannot write " << out << "\n";
        return 1;
    }
    std::cout << "wrote " << out.string() << "\n";
    return 0;
}
